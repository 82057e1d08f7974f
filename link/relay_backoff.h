// The pause before reconnecting to a relay that ended the last connection before it answered
// the sign-on (a full relay accepts and closes at once): it doubles while the relay keeps doing
// so, up to a ceiling, and a sign-on that is answered starts it over.
#pragma once

#include <algorithm>
#include <cstdint>

class RelayBackoff {
 public:
  RelayBackoff(std::uint32_t firstMs, std::uint32_t ceilingMs)
      : first_(firstMs), ceiling_(std::max(firstMs, ceilingMs)), next_(firstMs) {}

  // The pause to take now; the one after it is twice as long, at most the ceiling.
  std::uint32_t Next() {
    const std::uint32_t pause = next_;
    next_ = next_ > ceiling_ / 2 ? ceiling_ : next_ * 2;
    return pause;
  }
  void Reset() { next_ = first_; }

 private:
  std::uint32_t first_;
  std::uint32_t ceiling_;
  std::uint32_t next_;
};
