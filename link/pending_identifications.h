// The connections a listener has accepted and whose identifications it is still reading, all
// at the same time: a client that sends nothing holds only its own connection, and only until
// its time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "link/wire_codec.h"
#include "platform/socket.h"

class PendingIdentifications {
 public:
  static constexpr std::size_t kCapacity = 64;

  explicit PendingIdentifications(std::uint32_t timeoutMs) : timeoutMs_(timeoutMs) {}
  // Closes every connection still pending.
  ~PendingIdentifications();
  PendingIdentifications(const PendingIdentifications&) = delete;
  PendingIdentifications& operator=(const PendingIdentifications&) = delete;

  // Takes an accepted connection, whose time-out starts now; with kCapacity connections pending
  // the oldest is dropped for it.
  void Add(platform::SocketHandle socket);

  struct Identified {
    platform::SocketHandle socket;
    std::string phoneId;
    std::uint32_t deadline;  // the tick its time-out ends
  };
  // Waits until the listening socket has a connection (or has been closed) or a pending one has
  // news; reads what has arrived, drops the connections that closed, failed or ran out of time,
  // and returns those whose identification is now complete, which are no longer pending.
  std::vector<Identified> Wait(platform::SocketSlot& listening, bool& acceptReady);

 private:
  struct Pending {
    platform::SocketHandle socket;
    std::uint32_t deadline;
    std::vector<std::uint8_t> received;  // the identification so far
    wire::Identification identification;
  };
  enum class Progress { Waiting, Complete, Dropped };

  // Reads the bytes that have arrived, one at a time and none beyond the identification.
  static Progress ReadArrived(Pending& pending);
  // Milliseconds until the nearest time-out; -1 when nothing is pending.
  int NearestTimeoutMs() const;

  std::uint32_t timeoutMs_;
  std::deque<Pending> pending_;  // oldest first
};
