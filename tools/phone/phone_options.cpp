#include "tools/phone/phone_options.h"

#include <charconv>
#include <functional>
#include <string_view>

namespace phone {

namespace {

bool ParseInt(std::string_view text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= low && value <= high;
}

template <typename T>
std::function<bool(std::string_view)> Integer(T& target, long long low, long long high) {
  return [&target, low, high](std::string_view text) {
    long long value = 0;
    if (!ParseInt(text, low, high, value)) return false;
    target = static_cast<T>(value);
    return true;
  };
}

bool ParseSeconds(std::string_view text, double& seconds) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
  return ec == std::errc() && ptr == end && seconds > 0 && seconds <= 86400;
}

bool ParseSize(std::string_view text, StreamParams& params) {
  const auto x = text.find('x');
  long long width = 0;
  long long height = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), 1, 4096, width) ||
      !ParseInt(text.substr(x + 1), 1, 4096, height)) {
    return false;
  }
  const auto codes = SizeCodes(static_cast<int>(width), static_cast<int>(height));
  if (!codes) return false;
  params.widthCode = codes->widthCode;
  params.heightCode = codes->heightCode;
  return true;
}

bool ParseCameras(std::string_view text, std::uint8_t& mask) {
  mask = 0;
  while (!text.empty()) {
    const auto comma = text.find(',');
    long long camera = 0;
    if (!ParseInt(text.substr(0, comma), 0, 5, camera)) return false;
    mask = static_cast<std::uint8_t>(mask | (1u << camera));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return mask != 0;
}

bool ParseCommand(std::string_view text, std::vector<ScheduledCommand>& commands) {
  const auto at = text.find('@');
  ScheduledCommand command;
  command.text = std::string(text.substr(0, at));
  if (!IsTextCommand(command.text)) return false;
  long long frame = 0;
  if (at != std::string_view::npos && !ParseInt(text.substr(at + 1), 0, 1'000'000, frame)) return false;
  command.atFrame = static_cast<int>(frame);
  commands.push_back(std::move(command));
  return true;
}

struct Option {
  std::string_view name;
  std::string_view what;  // named in the error for a bad value
  std::function<bool(std::string_view)> take;
};

}  // namespace

const char* UsageText() {
  return R"(Usage: orvelo-phone --id PHONE-ID [options]

Watches an Orvelo Server as a phone does: identifies on the command and streaming channels,
authenticates, asks for pictures, decodes them and acknowledges them, then prints what it
measured. To go through a relay, give the relay's address and its phone ports.

Connection:
  --host HOST            server or relay address (default 127.0.0.1)
  --stream-port PORT     streaming port (default 7800)
  --command-port PORT    command port (default 7801)
  --id PHONE-ID          the phone ID the server's access list holds (required)
  --password TEXT        the server password (default: empty)
  --timeout-ms MS        time-out for connecting and for each answer (default 10000)
  --retry-seconds S      keep retrying a refused connection or "NOTRDY" for S seconds

Pictures:
  --size WxH             picture size (default 320x240); from 96 to 255 pixels wide any size up
                         to 255 high, otherwise multiples of 8
  --quality PERCENT      JPEG quality, as a share of the server's (default 80)
  --threshold PERCENT    difference threshold (default 20)
  --step N               colour quantisation step (default 4)
  --cameras LIST         several cameras at once, e.g. 0,2 (default: one camera)
  --rate FPS             frame rate asked for in each acknowledgement (default 0: adaptive)

Run:
  --frames N             frames to receive (default 10 when no --seconds)
  --seconds S            or stream for S seconds
  --command CMD[@N]      send NEXTCAM, PREVCAM, STARTRE or STOPREC after N frames (repeatable)
  --standby              then enter standby and wait for "MOTION"
  --wake-after-ms MS     MS after "SERSBY", end the standby with "STREAM" (repeated until
                         "MOTION") instead of waiting for motion
  --standby-seconds S    longest wait for "MOTION" (default 150)
  --resume-frames N      frames to receive after "MOTION"
  --save DIR             save the reference and last pictures of each camera in DIR
  --save-every N         and every Nth frame
  --format ppm|jpeg      format of saved pictures (default ppm)
  --verbose              one line per record on standard error
  --help                 this text

The last line of the output is a summary of key=value pairs.
Exit codes: 0 done, 1 connection or protocol failure, 2 bad arguments, 3 wrong password.
)";
}

ParseOutcome ParseOptions(int argc, const char* const* argv, PhoneOptions& options, std::string& error) {
  StreamParams& p = options.params;
  const Option table[] = {
      {"--host", "a host", [&](std::string_view v) { options.host = v; return !v.empty(); }},
      {"--stream-port", "a port of 1 to 65535", Integer(options.streamPort, 1, 65535)},
      {"--command-port", "a port of 1 to 65535", Integer(options.commandPort, 1, 65535)},
      {"--id", "a phone ID of 1 to 255 characters",
       [&](std::string_view v) { options.phoneId = v; return !v.empty() && v.size() <= 255; }},
      {"--password", "a password of at most 255 characters",
       [&](std::string_view v) { options.password = v; return v.size() <= 255; }},
      {"--timeout-ms", "milliseconds from 1 to 3600000", Integer(options.timeoutMs, 1, 3'600'000)},
      {"--retry-seconds", "seconds from 0 to 3600", Integer(options.retrySeconds, 0, 3600)},
      {"--size", "a size WxH the streaming parameters can express", [&](std::string_view v) { return ParseSize(v, p); }},
      {"--quality", "a percentage of 0 to 100", Integer(p.qualityPercent, 0, 100)},
      {"--threshold", "a percentage of 0 to 255", Integer(p.thresholdPercent, 0, 255)},
      {"--step", "a step of 1 to 255", Integer(p.quantStep, 1, 255)},
      {"--cameras", "camera indexes 0 to 5 separated by commas",
       [&](std::string_view v) { return ParseCameras(v, p.cameraMask); }},
      {"--rate", "frames per second from 0 to 1000", Integer(options.rate, 0, 1000)},
      {"--frames", "a frame count from 0 to 100000000", Integer(options.frames, 0, 100'000'000)},
      {"--seconds", "seconds above 0, at most 86400", [&](std::string_view v) { return ParseSeconds(v, options.seconds); }},
      {"--command", "NEXTCAM, PREVCAM, STARTRE or STOPREC, optionally @FRAMES",
       [&](std::string_view v) { return ParseCommand(v, options.commands); }},
      {"--wake-after-ms", "milliseconds from 0 to 3600000", Integer(options.wakeAfterMs, 0, 3'600'000)},
      {"--standby-seconds", "seconds from 1 to 86400", Integer(options.standbyTimeoutSeconds, 1, 86400)},
      {"--resume-frames", "a frame count from 0 to 100000000", Integer(options.resumeFrames, 0, 100'000'000)},
      {"--save", "a folder", [&](std::string_view v) { options.saveDir = v; return !v.empty(); }},
      {"--save-every", "a frame count from 1 to 100000000", Integer(options.saveEvery, 1, 100'000'000)},
      {"--format", "ppm or jpeg", [&](std::string_view v) { return ParsePictureFormat(v, options.format); }},
  };
  const std::pair<std::string_view, bool*> flags[] = {{"--standby", &options.standby},
                                                      {"--verbose", &options.verbose}};

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
    bool known = false;
    for (const auto& [name, flag] : flags) {
      if (arg == name) *flag = known = true;
    }
    if (known) continue;
    std::string_view value;
    bool inlineValue = false;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    for (const Option& option : table) {
      if (arg != option.name) continue;
      known = true;
      if (!inlineValue) {
        if (i + 1 >= argc) {
          error = std::string(arg) + " needs a value: " + std::string(option.what);
          return ParseOutcome::Usage;
        }
        value = argv[++i];
      }
      if (!option.take(value)) {
        error = std::string(arg) + " takes " + std::string(option.what) + ", not '" + std::string(value) + "'";
        return ParseOutcome::Usage;
      }
    }
    if (!known) {
      error = "unknown argument '" + std::string(argv[i]) + "'";
      return ParseOutcome::Usage;
    }
  }
  if (options.phoneId.empty()) {
    error = "--id is required";
    return ParseOutcome::Usage;
  }
  if (options.frames >= 0 && options.seconds > 0) {
    error = "give --frames or --seconds, not both";
    return ParseOutcome::Usage;
  }
  if (options.frames < 0 && options.seconds <= 0) options.frames = 10;
  if (!options.standby && (options.wakeAfterMs >= 0 || options.resumeFrames > 0)) {
    error = "--wake-after-ms and --resume-frames need --standby";
    return ParseOutcome::Usage;
  }
  if (options.saveEvery > 0 && options.saveDir.empty()) {
    error = "--save-every needs --save";
    return ParseOutcome::Usage;
  }
  return ParseOutcome::Run;
}

}  // namespace phone
