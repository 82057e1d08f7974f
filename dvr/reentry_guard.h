// Sets a flag for the life of a scope: a timer handler that may show a message box (and so run
// the window's loop) skips the ticks that arrive while it is still inside.
#pragma once

namespace dvr {

class ReentryGuard {
 public:
  explicit ReentryGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReentryGuard() { flag_ = false; }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace dvr
