// How the web viewer's endpoint is set up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "web/host_names.h"

namespace web {

struct EndpointOptions {
  // The address listened on (host byte order); kAnyAddress for all of them.
  std::uint32_t address = kAnyAddress;
  // 0 lets the system choose (tests); the WebViewerPort setting otherwise.
  std::uint16_t port = 8443;
  // Where the TLS files and the sessions are kept: the settings folder.
  std::string folder;
  // Streams at once (WebSocket viewers and MJPEG streams); one more gets "Too many viewers".
  int maxViewers = 16;
  // A viewer that takes no data for this long ends.
  std::uint32_t sendTimeoutMs = 20'000;
  // The clock of the log-in slow-down and the sessions' age; tests hand in a virtual one.
  platform::Clock* clock = &platform::SystemClock::Instance();
};

}  // namespace web
