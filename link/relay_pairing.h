// How the two channels of a relay-mode link are paired: the streaming side opens the gate once
// its connection to a relay stands, and the command side connects through it to the same
// relay address.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threading.h"

struct RelayPairing {
  // The streaming side reached `address`: the command side may follow.
  void Open(std::uint32_t address) {
    relayAddress = address;
    connectGate.Set();
  }
  // Releases a command side waiting at the gate without a connection to follow (a stop).
  void Release() { connectGate.Set(); }
  bool WaitOpen(std::uint32_t milliseconds) { return connectGate.Wait(milliseconds); }
  // The command side went through: the next command connection waits for a new stream one.
  void Close() { connectGate.Reset(); }

  platform::ManualResetEvent connectGate;
  std::atomic<std::uint32_t> relayAddress{0};
};
