// An X display of the test's own (Xvfb) and the user in front of it (xdotool): windows that a
// test can wait for by caption and reach with keys, as a user would. DISPLAY names it for the
// object's lifetime, so the programs the test starts show their windows there.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace e2e {

// Windows by caption, or by the program's window class (a popup menu has no caption); the
// pattern is a regular expression.
struct WindowMatch {
  std::string pattern;
  bool byClass = false;
};

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False, with the reason, when Xvfb or xdotool is missing or the display does not come up.
  bool Start(std::string& why);

  // The visible windows that match, waited for until at least `count` exist; their ids, empty
  // after the time-out.
  std::vector<std::string> WaitForWindows(const WindowMatch& match, std::size_t count = 1,
                                          int timeoutMs = 20000) const;
  // Waits until no visible window matches; false after the time-out.
  bool WaitForNoWindow(const WindowMatch& match, int timeoutMs = 20000) const;
  // Focuses `window` and types the keys (xdotool names: "alt+s", "Return", "p"), one at a time.
  bool PressKeys(const std::string& window, const std::vector<std::string>& keys) const;
  // The size of `window` in pixels.
  bool WindowSize(const std::string& window, int& width, int& height) const;
  // A left click at (x, y) pixels from the top left corner of `window`.
  bool Click(const std::string& window, int x, int y) const;

 private:
  // Starts Xvfb and points DISPLAY at its display.
  bool StartServer(std::string& why);
  void Stop();

  ChildProcess server_;
};

}  // namespace e2e
