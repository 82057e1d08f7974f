#include "tools/ipcam/ipcam_arguments.h"

#include <optional>
#include <utility>

#include "tools/cli/command_line.h"

namespace ipcam {

namespace {

// "WIDTHxHEIGHT", each side 16 to 4096.
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto width = cli::ParseCount(text.substr(0, x), 16, 4096);
  const auto height = cli::ParseCount(text.substr(x + 1), 16, 4096);
  if (!width || !height) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(*width), static_cast<int>(*height));
}

}  // namespace

std::string IpCamUsage() {
  return "Usage: orvelo-ipcam [--address A.B.C.D] [--port N]\n"
         "                    [--folder DIR | --size WxH --quality Q] [--fps N | --hold] [--cmyk]\n"
         "                    [--login-path PATH] [--picture-path PATH]\n"
         "                    [--user NAME --password WORD] [--require-login]\n"
         "                    [--slow | --huge N | --endless | --not-jpeg | --status CODE | --bomb]\n"
         "                    [--redirects N] [--cookies N [--cookie-bytes B]] [--header-bytes N]\n"
         "                    [--down-after N]\n"
         "\n"
         "An HTTP snapshot camera: the login path answers with a session cookie, the picture\n"
         "path with the camera's current JPEG picture.\n"
         "\n"
         "  --address A.B.C.D   the address to listen on (default 127.0.0.1)\n"
         "  --port N            the port to listen on (default 0: the system chooses)\n"
         "  --folder DIR        serve the JPEG files of DIR in name order, looping\n"
         "  --size WxH          without --folder, a moving test scene of this size (default 640x480)\n"
         "  --quality Q         the test scene's JPEG quality, 1 to 100 (default 80)\n"
         "  --fps N             the camera's frame clock in pictures a second (default 10);\n"
         "                      0 gives every picture request the next picture\n"
         "  --hold              keep serving the same picture until SIGUSR2 moves to the next\n"
         "  --cmyk              send the pictures as CMYK JPEGs (Adobe's inverted CMYK)\n"
         "  --login-path PATH   where logins go (default /login.cgi)\n"
         "  --picture-path PATH where picture requests go (default /showimg_pda.cgi)\n"
         "  --user NAME         a login counts only with this $login_un ...\n"
         "  --password WORD     ... and this $login_pw (otherwise every login counts)\n"
         "  --require-login     refuse picture requests without a login's cookie (403)\n"
         "  --slow              drip every picture at about 1 KB a second\n"
         "  --huge N            make every picture reply N bytes long: the picture, then filler\n"
         "  --endless           follow every picture with filler that never ends\n"
         "  --not-jpeg          answer picture requests with an HTML page\n"
         "  --status CODE       answer picture requests with this status (200 to 599)\n"
         "  --bomb              answer picture requests with a decompression bomb: 206 bytes of an\n"
         "                      8192x8192 progressive, arithmetic-coded grey picture\n"
         "  --redirects N       send every login and picture request through N redirects (302)\n"
         "                      first (0 to 20)\n"
         "  --cookies N         set N cookies of new names in every picture reply (1 to 1000) ...\n"
         "  --cookie-bytes B    ... each with a value of B bytes (1 to 8192, default 16)\n"
         "  --header-bytes N    add N bytes of header lines to every picture reply (1 to 2^20)\n"
         "  --down-after N      go down after N picture replies: stop listening and exit\n"
         "  --help              show this text\n"
         "\n"
         "The first line printed names the address and port listened on; then one line per\n"
         "request. SIGINT or SIGTERM stops the camera; with --hold, SIGUSR2 moves it to the next\n"
         "picture.\n"
         "Exit status: 0 stopped cleanly or went down as asked, 1 the port could not be opened\n"
         "or the pictures could not be read, 2 bad arguments.\n";
}

IpCamArguments ParseIpCamArguments(const std::vector<std::string>& args) {
  IpCamArguments result;
  IpCamOptions& o = result.options;
  const auto fail = [&](const std::string& error) {
    result.error = error;
    return result;
  };
  const cli::GivenOptions given = cli::SplitOptions(
      args,
      {"--address", "--port", "--folder", "--size", "--quality", "--fps", "--login-path",
       "--picture-path", "--user", "--password", "--huge", "--status", "--down-after", "--redirects",
       "--cookies", "--cookie-bytes", "--header-bytes"},
      {"--help", "--require-login", "--slow", "--endless", "--not-jpeg", "--bomb", "--cmyk", "--hold"});
  if (!given.error.empty()) return fail(given.error);
  result.help = given.Has("--help");
  if (result.help) return result;

  const auto value = [&](const char* name) -> const std::string* {
    const auto it = given.values.find(name);
    return it == given.values.end() ? nullptr : &it->second;
  };
  const auto bad = [&](const char* name, const char* what) {
    return fail(std::string(name) + ": \"" + *value(name) + "\" is not " + what);
  };

  if (const std::string* text = value("--address")) {
    const auto address = cli::ParseAddress(*text);
    if (!address) return bad("--address", "an IPv4 address");
    o.address = *address;
  }
  if (const std::string* text = value("--port")) {
    const auto port = cli::ParsePort(*text);
    if (!port) return bad("--port", "a port (0 to 65535)");
    o.port = *port;
  }
  for (const auto& [name, path] : {std::pair<const char*, std::string*>{"--login-path", &o.loginPath},
                                   {"--picture-path", &o.picturePath}}) {
    if (const std::string* text = value(name)) {
      if (text->empty() || text->front() != '/') return bad(name, "a path starting with /");
      *path = *text;
    }
  }
  if (o.loginPath == o.picturePath) return fail("--login-path and --picture-path are the same path");
  if (given.Has("--user") != given.Has("--password")) return fail("--user and --password go together");
  if (const std::string* text = value("--user")) o.user = *text;
  if (const std::string* text = value("--password")) o.password = *text;
  o.requireLogin = given.Has("--require-login");

  if (const std::string* text = value("--folder")) {
    if (given.Has("--size") || given.Has("--quality")) {
      return fail("--size and --quality shape the test scene; a --folder is served as it is");
    }
    if (text->empty()) return bad("--folder", "a folder");
    o.folder = *text;
  }
  if (const std::string* text = value("--size")) {
    const auto size = ParseSize(*text);
    if (!size) return bad("--size", "a size WxH (16 to 4096 each)");
    o.width = size->first;
    o.height = size->second;
  }
  if (const std::string* text = value("--quality")) {
    const auto quality = cli::ParseCount(*text, 1, 100);
    if (!quality) return bad("--quality", "a quality (1 to 100)");
    o.quality = static_cast<int>(*quality);
  }
  if (const std::string* text = value("--fps")) {
    const auto fps = cli::ParseCount(*text, 0, 1000);
    if (!fps) return bad("--fps", "a frame rate (0 to 1000)");
    o.fps = static_cast<unsigned>(*fps);
  }
  if (given.Has("--hold") && given.Has("--fps")) return fail("--fps and --hold cannot be given together");
  o.hold = given.Has("--hold");
  o.cmyk = given.Has("--cmyk");

  std::string chosenFault;
  const auto choose = [&](const char* name, Fault fault) {
    if (!given.Has(name)) return true;
    if (!chosenFault.empty()) return false;
    chosenFault = name;
    o.fault = fault;
    return true;
  };
  for (const auto& [name, fault] :
       {std::pair<const char*, Fault>{"--slow", Fault::kSlow}, {"--huge", Fault::kHuge},
        {"--endless", Fault::kEndless}, {"--not-jpeg", Fault::kNotJpeg}, {"--status", Fault::kStatus},
        {"--bomb", Fault::kBomb}}) {
    if (!choose(name, fault)) return fail(chosenFault + " and " + name + " cannot be given together");
  }
  if (const std::string* text = value("--huge")) {
    const auto bytes = cli::ParseCount(*text, 1, std::uint64_t{1} << 40);
    if (!bytes) return bad("--huge", "a byte count (1 to 2^40)");
    o.hugeBytes = static_cast<std::size_t>(*bytes);
  }
  if (const std::string* text = value("--status")) {
    const auto status = cli::ParseCount(*text, 200, 599);
    if (!status) return bad("--status", "a status code (200 to 599)");
    o.status = static_cast<int>(*status);
  }
  if (const std::string* text = value("--redirects")) {
    const auto count = cli::ParseCount(*text, 0, 20);
    if (!count) return bad("--redirects", "a count of redirects (0 to 20)");
    o.redirects = static_cast<unsigned>(*count);
  }
  if (given.Has("--cookie-bytes") && !given.Has("--cookies")) return fail("--cookie-bytes needs --cookies");
  if (const std::string* text = value("--cookies")) {
    const auto count = cli::ParseCount(*text, 1, 1000);
    if (!count) return bad("--cookies", "a count of cookies (1 to 1000)");
    o.floodCookies = static_cast<unsigned>(*count);
  }
  if (const std::string* text = value("--cookie-bytes")) {
    const auto bytes = cli::ParseCount(*text, 1, 8192);
    if (!bytes) return bad("--cookie-bytes", "a byte count (1 to 8192)");
    o.cookieBytes = static_cast<std::size_t>(*bytes);
  }
  if (const std::string* text = value("--header-bytes")) {
    const auto bytes = cli::ParseCount(*text, 1, std::uint64_t{1} << 20);
    if (!bytes) return bad("--header-bytes", "a byte count (1 to 2^20)");
    o.headerBytes = static_cast<std::size_t>(*bytes);
  }
  if (const std::string* text = value("--down-after")) {
    const auto count = cli::ParseCount(*text, 1, std::uint64_t{1} << 40);
    if (!count) return bad("--down-after", "a count of pictures (1 or more)");
    o.downAfter = *count;
  }
  return result;
}

}  // namespace ipcam
