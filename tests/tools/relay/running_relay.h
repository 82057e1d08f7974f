// A relay service in the test's process on loopback ports the system chooses, with every event
// line it reports kept for the test to wait on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/event_lines.h"
#include "tests/support/loopback_client.h"
#include "tools/relay/event_text.h"
#include "tools/relay/relay_service.h"

namespace relaytest {

using testsupport::LoopbackClient;
using testsupport::Token;

inline std::string SignOnBytes(const std::string& phoneId, const std::string& site = "My Server") {
  std::string bytes(1, '\x64');
  return bytes + Token(phoneId) + Token("QRVSERVER_4.05.08") + Token(site);
}

inline std::string StreamReady(const std::string& site) { return Token("RSSRDY") + "\x01" + Token(site); }
const std::string kCommandReady = Token("CMDRDY");
const std::string kNotReady = Token("NOTRDY");

class RunningRelay {
 public:
  explicit RunningRelay(const RelayOptions& options = {})
      : service(options, [this](const std::string& line) { events_.Record(line); }) {}

  std::string Start() {
    const std::string error = service.Start();
    ports = service.Ports();
    return error;
  }

  std::uint16_t ServerPort(RelayChannel channel) const {
    return channel == RelayChannel::Stream ? ports.serverStream : ports.serverCommand;
  }
  std::uint16_t PhonePort(RelayChannel channel) const {
    return channel == RelayChannel::Stream ? ports.phoneStream : ports.phoneCommand;
  }

  std::size_t Count(const std::string& prefix) const { return events_.Count(prefix); }
  // Waits until at least `count` event lines start with `prefix`.
  bool WaitForEvents(const std::string& prefix, std::size_t count = 1, int timeoutMs = 10000) const {
    return events_.WaitFor(prefix, count, timeoutMs);
  }
  // The last event line that starts with `prefix`.
  std::optional<std::string> Last(const std::string& prefix) const { return events_.Last(prefix); }

  // Signs a server connection on and waits until the relay holds it for its phone. Returns
  // the relay's answer byte, or nothing.
  std::optional<std::string> SignOn(LoopbackClient& server, RelayChannel channel,
                                    const std::string& phoneId, const std::string& site = "My Server") {
    const std::string announced = std::string("sign-on ") + ChannelName(channel) + " " + Word(phoneId) + " ";
    const std::size_t before = Count(announced);
    if (!server.Connect(ServerPort(channel)) || !server.SendRaw(SignOnBytes(phoneId, site))) {
      return std::nullopt;
    }
    std::optional<std::string> answer = server.ReadExactly(1);
    if (answer == std::string(1, '\x01') && !WaitForEvents(announced, before + 1)) return std::nullopt;
    return answer;
  }

  // A phone that connects to the phone port of `channel` and identifies.
  bool Identify(LoopbackClient& phone, RelayChannel channel, const std::string& phoneId) {
    return phone.Connect(PhonePort(channel)) && phone.SendIdentification(phoneId);
  }

 private:
  // Declared before the service: it reports events until it has stopped.
  testsupport::EventLines events_;

 public:
  RelayService service;
  RelayPorts ports;
};

}  // namespace relaytest
