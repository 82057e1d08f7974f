// A relay service in the test's process on loopback ports the system chooses, with every event
// line it reports kept for the test to wait on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_client.h"
#include "tools/relay/event_text.h"
#include "tools/relay/relay_service.h"

namespace relaytest {

using testsupport::LoopbackClient;
using testsupport::Token;

inline std::string SignOnBytes(const std::string& phoneId, const std::string& site = "My Server") {
  return "\x64" + Token(phoneId) + Token("QRVSERVER_4.05.08") + Token(site);
}

inline std::string StreamReady(const std::string& site) { return Token("RSSRDY") + "\x01" + Token(site); }
const std::string kCommandReady = Token("CMDRDY");
const std::string kNotReady = Token("NOTRDY");

class RunningRelay {
 public:
  explicit RunningRelay(const RelayOptions& options = {})
      : service(options, [this](const std::string& line) { Record(line); }) {}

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

  std::size_t Count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return CountLocked(prefix);
  }
  // Waits until at least `count` event lines start with `prefix`.
  bool WaitForEvents(const std::string& prefix, std::size_t count = 1, int timeoutMs = 10000) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return CountLocked(prefix) >= count; });
  }
  // The last event line that starts with `prefix`.
  std::optional<std::string> Last(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return *it;
    }
    return std::nullopt;
  }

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
  void Record(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::size_t CountLocked(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  // Declared before the service: it reports events until it has stopped.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;

 public:
  RelayService service;
  RelayPorts ports;
};

}  // namespace relaytest
