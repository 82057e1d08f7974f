// The service manager's end of sd_notify: a datagram socket of the test's own, named in
// NOTIFY_SOCKET as systemd names its own.
#pragma once

#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

class NotifySocket {
 public:
  NotifySocket();
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool Bound() const { return bound_; }
  // NOTIFY_SOCKET=..., for a program's environment.
  std::string Environment() const { return "NOTIFY_SOCKET=" + path_; }
  const std::string& Path() const { return path_; }
  // The next notification; nothing within the time-out.
  std::optional<std::string> Next(int timeoutMs = 5000) const;
  // Waits for `wanted`, passing over any other notification (watchdog feeds); false when it did
  // not come within the time-out. `skipped` (when given) gets those passed over.
  bool WaitFor(const std::string& wanted, int timeoutMs = 20000, std::string* skipped = nullptr) const;

 private:
  TempFolder folder_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace testsupport
