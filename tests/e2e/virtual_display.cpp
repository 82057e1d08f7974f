#include "tests/e2e/virtual_display.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/wait_until.h"

namespace e2e {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  if (!server_.Running()) return;
  ::unsetenv("DISPLAY");
  server_.Signal(SIGTERM);
  server_.Wait(10000);
}

bool VirtualDisplay::Start(std::string& why) {
  if (::access(kXvfb, X_OK) != 0 || ::access(kXdotool, X_OK) != 0) {
    why = "Xvfb and xdotool are needed (packages xvfb, xdotool)";
    return false;
  }
  // A display whose number was handed out but that takes no connection (seen under load: the
  // program could not connect to the number Xvfb gave) is given up for a new one.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!StartServer(why)) return false;
    if (RunProgram(kXdotool, {"getdisplaygeometry"}, 10000).exitCode == 0) return true;
    why = std::string("the display ") + std::getenv("DISPLAY") + " takes no connection: " + server_.Output();
    Stop();
  }
  return false;
}

bool VirtualDisplay::StartServer(std::string& why) {
  // Xvfb picks a free display itself and writes its number on the descriptor given.
  if (!server_.Start(kXvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"})) {
    why = "Xvfb did not start";
    return false;
  }
  std::string number;
  const bool up = testsupport::WaitUntil([&] {
    const std::string out = server_.Output();
    const auto end = out.find('\n');
    if (end == std::string::npos) return false;
    number = out.substr(0, end);
    return true;
  });
  if (!up || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    why = "Xvfb gave no display: " + server_.Output();
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

namespace {

std::vector<std::string> VisibleWindows(const WindowMatch& match) {
  const RunResult found =
      RunProgram(kXdotool, {"search", "--onlyvisible", match.byClass ? "--class" : "--name", match.pattern}, 10000);
  return found.exitCode == 0 ? Lines(found.output) : std::vector<std::string>{};
}

}  // namespace

std::vector<std::string> VirtualDisplay::WaitForWindows(const WindowMatch& match, std::size_t count,
                                                        int timeoutMs) const {
  std::vector<std::string> windows;
  testsupport::WaitUntil(
      [&] {
        windows = VisibleWindows(match);
        return windows.size() >= count;
      },
      timeoutMs);
  if (windows.size() < count) windows.clear();
  return windows;
}

bool VirtualDisplay::WaitForNoWindow(const WindowMatch& match, int timeoutMs) const {
  return testsupport::WaitUntil([&] { return VisibleWindows(match).empty(); }, timeoutMs);
}

bool VirtualDisplay::WindowSize(const std::string& window, int& width, int& height) const {
  const RunResult geometry = RunProgram(kXdotool, {"getwindowgeometry", "--shell", window}, 10000);
  if (geometry.exitCode != 0) return false;
  width = height = -1;
  for (const std::string& line : Lines(geometry.output)) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return width > 0 && height > 0;
}

bool VirtualDisplay::Click(const std::string& window, int x, int y) const {
  return RunProgram(kXdotool,
                    {"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                    10000)
             .exitCode == 0;
}

bool VirtualDisplay::PressKeys(const std::string& window, const std::vector<std::string>& keys) const {
  if (RunProgram(kXdotool, {"windowfocus", "--sync", window}, 10000).exitCode != 0) return false;
  for (const std::string& key : keys) {
    if (RunProgram(kXdotool, {"key", "--clearmodifiers", key}, 10000).exitCode != 0) return false;
  }
  return true;
}

}  // namespace e2e
