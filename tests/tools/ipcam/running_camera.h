// An orvelo-ipcam camera in the test's process on a loopback port the system chooses, with every
// request line it reports kept for the test to wait on.
#pragma once

#include <string>
#include <vector>

#include "tests/support/event_lines.h"
#include "tools/ipcam/ipcam_service.h"

namespace ipcamtest {

class RunningCamera {
 public:
  explicit RunningCamera(const ipcam::IpCamOptions& options = {})
      : service(options, [this](const std::string& line) { events_.Record(line); }) {}

  std::string Start() { return service.Start(); }
  // "http://127.0.0.1:PORT" + path
  std::string Url(const std::string& path) const { return "http://" + service.Endpoint() + path; }
  std::size_t Count(const std::string& prefix) const { return events_.Count(prefix); }
  // Waits until at least `count` lines start with `prefix`.
  bool WaitForEvents(const std::string& prefix, std::size_t count = 1, int timeoutMs = 10000) const {
    return events_.WaitFor(prefix, count, timeoutMs);
  }
  std::vector<std::string> Lines() const { return events_.Lines(); }

 private:
  // Declared before the service: it reports lines until it has stopped.
  testsupport::EventLines events_;

 public:
  ipcam::IpCamService service;
};

}  // namespace ipcamtest
