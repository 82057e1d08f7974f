// A phone server with a fake owner: settings set by the test, lamps recorded, listeners on
// loopback ports the system chooses.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "link/phone_server.h"
#include "platform/socket.h"
#include "tests/support/listening_port.h"

class FakePhoneServer : public PhoneServer {
 public:
  FakePhoneServer() {
    settings.UseRouter = 0;
    settings.ServerPort = 0;
    settings.ServerCmdPort = 0;
    settings.Location = "My Server";
    m_listenAddress = [] { return platform::kLoopbackAddress; };
  }
  ~FakePhoneServer() override {
    StopServer();
    DestroyLinks();
  }

  void Allow(int slot, const std::string& id) {
    settings.PhoneIMEI[slot] = id;
    settings.AccessIMEI[slot] = 1;
  }

  LinkSettings CurrentLinkSettings() const override {
    std::lock_guard lock(mutex_);
    return settings;
  }

  void SetLamp(int lamp, LampColor color) override {
    std::lock_guard lock(mutex_);
    lamps.emplace_back(lamp, color);
  }

  std::vector<std::pair<int, LampColor>> Lamps() const {
    std::lock_guard lock(mutex_);
    return lamps;
  }

  // The ports the listeners were given once they listen.
  std::uint16_t StreamPort() { return testsupport::WaitForListeningPort(m_listenStream); }
  std::uint16_t CommandPort() { return testsupport::WaitForListeningPort(m_listenCmd); }

  LinkSettings settings;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, LampColor>> lamps;
};
