// The real orvelo-server with network cameras and phones, end to end, in a network namespace of
// this program's own: orvelo-ipcam programs serve recorded frames as 640 × 480 JPEG pictures
// (quality 80), orvelo-phone programs watch them, and the server's CPU comes from /proc.
//   p5      one phone at 320 × 240 asking 10 frames a second from one camera: the server's CPU
//           per delivered frame against a bare fetch + decode + scale + encode of the same
//           pictures in this process (one HTTP connection, the decode at 1/2, the frame
//           codec), in interleaved rounds; with the phone's frame rate and latency. The bare
//           side's camera gives every request the next picture, as the server's camera gives
//           each of its requests, 100 ms apart, a new one: asked back to back from a camera
//           at 10 pictures a second it would decode and encode the same picture again and
//           again (a difference frame of nothing costs less to encode than one of a change);
//   phones  1, 2, 4 and 8 phones at 320 × 240 on one camera at the fastest pace the settings
//           allow (62 ms): CPU per delivered frame, which a picture decoded once for all makes
//           fall with the number of phones;
//   p6      eight phones, each watching six cameras at 16 pictures a second in multi-camera
//           mode: frames a second per camera for each phone, and the server's share of a core;
//   heartbeat  a camera that never answers (orvelo-ipcam --slow) beside three good ones, eight
//           phones on the good ones: how long the window's thread is held up at a time (a 5 ms
//           timer on it, through the program's test hook), the longest and the 99th percentile,
//           and the phones' frame rate, against the same run with a good camera in its place.
// --server PATH runs another build of the program (the one before a change, say) against the
// same cameras and phones. --seconds S per run (default 10), --rounds N (default 3), --only NAME (p5, phones, p6, heartbeat).
// Needs root (or CAP_SYS_ADMIN) for the namespace.
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "tests/support/process_cpu.h"

#include "bench/imaging/recorded_frames.h"
#include "imaging/frame_encoder.h"
#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "platform/http.h"
#include "resources/resource_ids.h"
#include "shell/settings_store.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/ui_script.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictures = 20;
constexpr int kJpegQuality = 80;
constexpr std::uint16_t kFirstCameraPort = 8301;
constexpr std::uint16_t kReferenceCameraPort = 8399;
const std::string kPassword = "bench";

struct Options {
  std::string server = ORVELO_SERVER_PATH;
  int seconds = 10;
  int rounds = 3;
  std::string only;
};

std::string PhoneId(int slot) { return "35693803564380" + std::to_string(slot); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The recorded frames as the cameras' JPEG files, and the same bytes for the bare reference.
class CameraPictures {
 public:
  CameraPictures() {
    imaging::JpegCompressor compressor;
    const auto frames = bench::ScaledFrames(kWidth, kHeight, kPictures);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto jpeg = compressor.Compress(*frames[i], kJpegQuality);
      char name[32];
      std::snprintf(name, sizeof name, "%04zu.jpg", i + 1);
      std::ofstream(folder_.Path() / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  testsupport::TempFolder folder_;
};

class Cameras {
 public:
  // `fault`: an orvelo-ipcam option the first camera shows (none when empty).
  Cameras(const CameraPictures& pictures, int count, int fps, std::uint16_t firstPort = kFirstCameraPort,
          const std::string& fault = {}) {
    for (int i = 0; i < count; ++i) {
      const auto port = static_cast<std::uint16_t>(firstPort + i);
      auto camera = std::make_unique<e2e::ChildProcess>();
      std::vector<std::string> arguments{"--port", std::to_string(port), "--folder", pictures.Folder().string(),
                                         "--fps", std::to_string(fps)};
      if (i == 0 && !fault.empty()) arguments.push_back(fault);
      camera->Start(ORVELO_IPCAM_PATH, arguments);
      ports_.push_back(port);
      cameras_.push_back(std::move(camera));
      if (!e2e::WaitListening(port)) ok_ = false;
    }
  }
  bool Ok() const { return ok_; }
  const std::vector<std::uint16_t>& Ports() const { return ports_; }

 private:
  std::vector<std::unique_ptr<e2e::ChildProcess>> cameras_;
  std::vector<std::uint16_t> ports_;
  bool ok_ = true;
};

// The server under test, on a store of its own, until it goes.
class Server {
 public:
  // `environment`: entries the program gets beside the offscreen platform.
  Server(const Options& options, const std::vector<std::uint16_t>& cameraPorts,
         const std::vector<std::string>& environment = {}) {
    ServerSettings settings = e2e::DirectModeSettings(PhoneId(0), kPassword, "Bench");
    for (int slot = 0; slot < 8; ++slot) {
      settings.PhoneIMEI[static_cast<std::size_t>(slot)] = PhoneId(slot);
      settings.AccessIMEI[static_cast<std::size_t>(slot)] = 1;
    }
    settings.MaxFrameRate = 62;
    std::vector<std::string> all{"QT_QPA_PLATFORM=offscreen"};
    all.insert(all.end(), environment.begin(), environment.end());
    ok_ = ::SaveSettings(settings, e2e::LoopbackCameraList(cameraPorts)) &&
          process_.Start(options.server, {}, all) && e2e::WaitListening(7800) &&
          e2e::WaitListening(7801);
  }
  ~Server() {
    process_.Signal(SIGTERM);
    process_.Wait(20000);
  }
  bool Ok() const { return ok_; }
  double CpuSeconds() const { return testsupport::ProcessCpuSeconds(process_.Pid()); }
  std::string Output() const { return process_.Output(); }

 private:
  testsupport::TempConfigHome home_;
  e2e::ChildProcess process_;
  bool ok_ = false;
};

struct PhonesRun {
  bool ok = false;
  double serverCpu = 0;  // seconds
  double seconds = 0;    // wall time of the run
  std::uint64_t frames = 0;
  std::vector<double> fps;
  std::vector<double> gapP50, gapP99, referenceMs;
};

// `phones` phones at once with these arguments each, and phone i with perPhone(i) after them,
// for `seconds`; the server's CPU meanwhile.
PhonesRun RunPhones(const Server& server, int phones, const std::vector<std::string>& arguments, int seconds,
                    const std::function<std::vector<std::string>(int)>& perPhone = {}) {
  PhonesRun run;
  std::vector<std::unique_ptr<e2e::ChildProcess>> running;
  const double cpuBefore = server.CpuSeconds();
  const auto start = Clock::now();
  for (int i = 0; i < phones; ++i) {
    std::vector<std::string> all{"--id", PhoneId(i), "--password", kPassword, "--seconds", std::to_string(seconds)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (perPhone) {
      const std::vector<std::string> own = perPhone(i);
      all.insert(all.end(), own.begin(), own.end());
    }
    running.push_back(std::make_unique<e2e::ChildProcess>());
    running.back()->Start(ORVELO_PHONE_PATH, all);
  }
  run.ok = true;
  for (auto& phone : running) {
    const auto code = phone->Wait(seconds * 1000 + 60000);
    const auto summary = e2e::ParseSummary(phone->Output());
    if (code != 0 || !summary.count("frames")) {
      std::fprintf(stderr, "camera_server_bench: a phone failed: %s\n", phone->Output().c_str());
      run.ok = false;
      continue;
    }
    run.frames += std::stoull(summary.at("frames"));
    run.fps.push_back(std::stod(summary.at("fps")));
    run.gapP50.push_back(std::stod(summary.at("gap_p50_ms")));
    run.gapP99.push_back(std::stod(summary.at("gap_p99_ms")));
    run.referenceMs.push_back(std::stod(summary.at("ref_latency_ms")));
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.serverCpu = server.CpuSeconds() - cpuBefore;
  return run;
}

// The work one delivered frame stands for, with nothing around it: the next picture fetched
// over one kept-open connection, decoded at half its size in the DCT (320 × 240 exactly), and
// encoded by the frame codec as a phone stream's following frame. CPU seconds per frame, the
// frames back to back, or `pauseMs` apart (the pauses not counted), as the server makes them
// for a phone at 10 a second: a thread that wakes for each frame finds its caches cold.
double BarePipelineCpuPerFrame(std::uint16_t port, int frames, int pauseMs) {
  platform::HttpClient client("camera_server_bench");
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/showimg_pda.cgi";
  auto encoder = std::make_unique<FrameEncoder>();
  encoder->m_width = 320;
  encoder->m_height = 240;
  encoder->m_byteCount = 320 * 240 * 3;
  encoder->m_quality = static_cast<std::int32_t>(0.80 * 85 * 0.95);
  encoder->m_threshold = 0.2;
  encoder->m_step = 4;
  std::vector<std::uint8_t> header(imaging::kMaxHeaderBytes), body(imaging::kMaxBodyBytes);
  std::int32_t headerLength = 0, bodyLength = 0;
  std::uint8_t kind = 0;
  imaging::JpegDecompressor decoder;
  auto picture = imaging::Picture::Create(320, 240);
  const auto one = [&](bool start) {
    const auto reply = client.Get(url);
    const std::span<const std::uint8_t> jpeg(reinterpret_cast<const std::uint8_t*>(reply.body.data()),
                                             reply.body.size());
    if (!reply.Ok() || !decoder.DecompressInto(jpeg, *picture)) return false;
    return SUCCEEDED(start ? encoder->EncodeStartFrame(*picture, body, bodyLength, header, headerLength)
                           : encoder->EncodeNextFrame(*picture, body, bodyLength, kind));
  };
  if (!one(true)) return 0;
  const double before = bench::ThreadCpuSeconds();
  for (int i = 0; i < frames; ++i) {
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    if (!one(false)) return 0;
  }
  return (bench::ThreadCpuSeconds() - before) / frames;
}

void PrintLatency(const char* label, const PhonesRun& run) {
  std::printf("  %s: fps %.2f, gap p50 %.1f ms, gap p99 %.1f ms, reference %.1f ms\n", label, Median(run.fps),
              Median(run.gapP50), Median(run.gapP99), Median(run.referenceMs));
}

bool P5(const Options& options, const CameraPictures& pictures) {
  const Cameras cameras(pictures, 1, 10);
  const Cameras reference(pictures, 1, 0, kReferenceCameraPort);
  if (!cameras.Ok() || !reference.Ok()) return false;
  std::vector<double> serverMs, bareMs, ratios, pacedMs, pacedRatios;
  PhonesRun last;
  for (int round = 0; round < options.rounds; ++round) {
    const Server server(options, cameras.Ports());
    if (!server.Ok()) return false;
    last = RunPhones(server, 1, {"--size", "320x240", "--rate", "10"}, options.seconds);
    if (!last.ok || last.frames == 0) return false;
    const double perFrame = last.serverCpu / static_cast<double>(last.frames);
    const double bare = BarePipelineCpuPerFrame(kReferenceCameraPort, 10 * options.seconds, 0);
    const double paced = BarePipelineCpuPerFrame(kReferenceCameraPort, 10 * options.seconds, 100);
    if (bare <= 0 || paced <= 0) return false;
    serverMs.push_back(perFrame * 1e3);
    bareMs.push_back(bare * 1e3);
    ratios.push_back(perFrame / bare);
    pacedMs.push_back(paced * 1e3);
    pacedRatios.push_back(perFrame / paced);
  }
  std::printf("p5: one phone at 320x240, 10 frames a second, one camera of 640x480 JPEGs, %d rounds:\n",
              options.rounds);
  std::printf("  server CPU per delivered frame %.3f ms, bare fetch + decode + scale + encode %.3f ms\n",
              Median(serverMs), Median(bareMs));
  std::printf("  ratio %.2f (lowest %.2f, highest %.2f; goal <= 1.3)\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  the bare pipeline 100 ms apart: %.3f ms, ratio %.2f (lowest %.2f, highest %.2f)\n", Median(pacedMs),
              Median(pacedRatios), *std::min_element(pacedRatios.begin(), pacedRatios.end()),
              *std::max_element(pacedRatios.begin(), pacedRatios.end()));
  PrintLatency("the phone, last round", last);
  return true;
}

bool PhonesOnOneCamera(const Options& options, const CameraPictures& pictures) {
  const Cameras cameras(pictures, 1, 16);
  if (!cameras.Ok()) return false;
  std::printf("phones on one camera of 640x480 JPEGs at 16 pictures a second, 320x240, MaxFrameRate 62 ms, "
              "%d rounds:\n",
              options.rounds);
  for (const int phones : {1, 2, 4, 8}) {
    std::vector<double> perFrameMs, fps;
    for (int round = 0; round < options.rounds; ++round) {
      const Server server(options, cameras.Ports());
      if (!server.Ok()) return false;
      const PhonesRun run = RunPhones(server, phones, {"--size", "320x240"}, options.seconds);
      if (!run.ok || run.frames == 0) return false;
      perFrameMs.push_back(run.serverCpu * 1e3 / static_cast<double>(run.frames));
      fps.push_back(Median(run.fps));
    }
    std::printf("  %d phone%s: %.3f ms of server CPU per delivered frame, %.2f frames a second each\n", phones,
                phones == 1 ? " " : "s", Median(perFrameMs), Median(fps));
  }
  return true;
}

bool P6(const Options& options, const CameraPictures& pictures) {
  constexpr int kCameras = 6;
  const Cameras cameras(pictures, kCameras, 16);
  if (!cameras.Ok()) return false;
  std::vector<double> share, perCamera, lowest, steady;
  for (int round = 0; round < options.rounds; ++round) {
    const Server server(options, cameras.Ports());
    if (!server.Ok()) return false;
    const PhonesRun run = RunPhones(server, 8, {"--cameras", "0,1,2,3,4,5"}, options.seconds);
    if (!run.ok) return false;
    share.push_back(run.serverCpu / run.seconds * 100);
    perCamera.push_back(Median(run.fps) / kCameras);
    lowest.push_back(*std::min_element(run.fps.begin(), run.fps.end()) / kCameras);
    // A pass brings one record of each camera; the median gap between passes leaves out the
    // pace's start, which every reference frame sets at 200 ms and shortens by at most 10 % a
    // frame (about 1.2 s of each run).
    steady.push_back(1000 / Median(run.gapP50));
  }
  std::printf("p6: eight phones, each watching six cameras at 16 pictures a second, multi-camera mode, %d rounds:\n",
              options.rounds);
  std::printf("  frames a second per camera: %.2f for the median phone, %.2f for the slowest (goal 16)\n",
              Median(perCamera), Median(lowest));
  std::printf("  after the pace's start, from the median gap between passes: %.2f for the median phone\n",
              Median(steady));
  std::printf("  server: %.1f %% of one core (goal <= 35 %%)\n", Median(share));
  return true;
}

// The periods of the window thread's heartbeat written after `from` in the server's output, in
// milliseconds.
std::vector<double> HeartbeatPeriods(const std::string& output, std::size_t from) {
  static const std::string kPrefix = "ui-script: heartbeat";
  std::vector<double> periods;
  for (std::size_t at = output.find(kPrefix, from); at != std::string::npos; at = output.find(kPrefix, at + 1)) {
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;
    std::istringstream line(output.substr(at + kPrefix.size(), end - at - kPrefix.size()));
    for (double ms = 0; line >> ms;) periods.push_back(ms);
  }
  return periods;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

bool Heartbeat(const Options& options, const CameraPictures& pictures) {
  constexpr int kCameras = 4;
  constexpr int kPeriodMs = 5;
  const Cameras slow(pictures, kCameras, 16, kFirstCameraPort, "--slow");
  const Cameras good(pictures, kCameras, 16, kReferenceCameraPort - kCameras);
  if (!slow.Ok() || !good.Ok()) return false;
  const e2e::UiScript script({e2e::Step(resources::IDD_MAIN_WINDOW, "heartbeat " + std::to_string(kPeriodMs))});
  // Phone i watches good camera 1 + i % 3 alone; nobody but the preview watches camera 0.
  const auto camera = [](int phone) { return std::vector<std::string>{"--cameras", std::to_string(1 + phone % 3)}; };
  struct Figures {
    std::vector<double> longest, p99, fps, slowestFps;
  };
  Figures with, without;
  const auto run = [&](const Cameras& cameras, Figures& figures) {
    const Server server(options, cameras.Ports(), {script.Environment()});
    if (!server.Ok()) return false;
    const std::size_t from = server.Output().size();
    const PhonesRun phones = RunPhones(server, 8, {"--size", "320x240"}, options.seconds, camera);
    std::vector<double> held;
    for (const double period : HeartbeatPeriods(server.Output(), from)) held.push_back(std::max(0.0, period - kPeriodMs));
    if (!phones.ok || held.empty()) return false;
    figures.longest.push_back(*std::max_element(held.begin(), held.end()));
    figures.p99.push_back(Percentile(held, 0.99));
    figures.fps.push_back(Median(phones.fps));
    figures.slowestFps.push_back(*std::min_element(phones.fps.begin(), phones.fps.end()));
    return true;
  };
  for (int round = 0; round < options.rounds; ++round) {
    if (!run(good, without) || !run(slow, with)) return false;
  }
  std::printf("heartbeat: a %d ms timer on the window's thread, eight phones at 320x240 on three good cameras, "
              "%d rounds:\n",
              kPeriodMs, options.rounds);
  const auto print = [](const char* label, const Figures& f) {
    std::printf("  %s: window thread held up at most %.1f ms (rounds' worst %.1f), p99 %.2f ms; phones %.2f fps "
                "(median), %.2f (slowest)\n",
                label, Median(f.longest), *std::max_element(f.longest.begin(), f.longest.end()), Median(f.p99),
                Median(f.fps), Median(f.slowestFps));
  };
  print("camera 0 never answers", with);
  print("camera 0 answers (reference)", without);
  std::printf("  phones' frame rate with the silent camera / without: %.2f (goal: about 1); longest hold goal 20 ms\n",
              Median(with.fps) / Median(without.fps));
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--server") {
      options.server = value;
    } else if (arg == "--seconds") {
      options.seconds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--rounds") {
      options.rounds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--only") {
      options.only = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: camera_server_bench [--server PATH] [--seconds S] [--rounds N] [--only p5|phones|p6|heartbeat]\n");
    return 2;
  }
  if (bench::RecordedFrames(kPictures).size() < static_cast<std::size_t>(kPictures)) {
    std::fprintf(stderr, "camera_server_bench: no recorded frames in %s/vtest\n", ORVELO_TEST_DATA_DIR);
    return 1;
  }
  std::string why;
  if (!e2e::EnterPrivateNetwork(why)) {
    std::fprintf(stderr, "camera_server_bench: %s\n", why.c_str());
    return 1;
  }
  std::printf("server: %s\n", options.server.c_str());
  const CameraPictures pictures;
  bool ok = true;
  if (options.only.empty() || options.only == "p5") ok = P5(options, pictures) && ok;
  if (options.only.empty() || options.only == "phones") ok = PhonesOnOneCamera(options, pictures) && ok;
  if (options.only.empty() || options.only == "p6") ok = P6(options, pictures) && ok;
  if (options.only.empty() || options.only == "heartbeat") ok = Heartbeat(options, pictures) && ok;
  if (!ok) std::fprintf(stderr, "camera_server_bench: a run failed\n");
  return ok ? 0 : 1;
}
