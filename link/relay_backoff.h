// The pause before reconnecting to a relay. A relay that takes the connection and ends it again
// (a full one does so at once, a broken one may answer the sign-on first, or answer with
// garbage) is tried again after a pause that doubles, up to a ceiling, while it keeps doing so.
// Only a connection that proved the relay works starts the pause over: one that stayed signed on
// for `steadyMs`, or carried a phone's conversation.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

class RelayBackoff {
 public:
  RelayBackoff(std::uint32_t firstMs, std::uint32_t ceilingMs, std::uint32_t steadyMs = 10000)
      : first_(firstMs), ceiling_(std::max(firstMs, ceilingMs)), steady_(steadyMs), next_(firstMs) {}

  // The pause to take now; the one after it is twice as long, at most the ceiling.
  std::uint32_t Next() {
    const std::uint32_t pause = next_;
    next_ = next_ > ceiling_ / 2 ? ceiling_ : next_ * 2;
    return pause;
  }
  void Reset() { next_ = first_; }

  // A connection to the relay stands; its sign-on is not answered yet.
  void Connected() {
    connected_ = true;
    signedOn_ = false;
    conversation_ = false;
  }
  // The relay accepted the sign-on at `tick`.
  void SignedOn(std::uint32_t tick) {
    signedOn_ = true;
    signedOnTick_ = tick;
  }
  // A phone gave the password through the connection (on either channel of the link).
  void CarriedConversation() { conversation_ = true; }

  // At `tick`, before the next connection: the pause to take after the last one ended. None
  // after a connection that proved the relay (the pauses start over then), nor when none stood
  // since (the failed connection attempts have taken their own time).
  std::uint32_t PauseBeforeNext(std::uint32_t tick) {
    if (!connected_) return 0;
    connected_ = false;
    if (signedOn_ && (conversation_ || tick - signedOnTick_ >= steady_)) {
      Reset();
      return 0;
    }
    return Next();
  }

 private:
  std::uint32_t first_;
  std::uint32_t ceiling_;
  std::uint32_t steady_;
  std::uint32_t next_;
  // The streaming thread's, but for the conversation mark the command thread sets too.
  bool connected_ = false;
  bool signedOn_ = false;
  std::uint32_t signedOnTick_ = 0;
  std::atomic<bool> conversation_{false};
};
