#include "link/frame_pace.h"

#include <algorithm>

std::uint32_t FrameLag(std::uint32_t sendCounter, std::uint32_t ackCounter) {
  if (ackCounter > sendCounter) return sendCounter - ackCounter + 65535;
  return sendCounter - ackCounter;
}

std::uint32_t NextFrameInterval(std::uint32_t interval, std::uint32_t lag,
                                std::uint32_t phoneFrameRate, std::int32_t minimumMs) {
  // A phone may ask for any rate, and a stored setting may say 0: a loop that never waits would
  // spin a core, so no interval is shorter than the server's minimum, nor than 1 ms.
  const std::int64_t floor = std::max<std::int64_t>(minimumMs, 1);
  const std::int64_t e = static_cast<std::int64_t>(lag) - 8;
  std::int64_t next = 0;
  if (phoneFrameRate != 0) {
    next = (e >= -10 && e <= 10) ? 1000 / phoneFrameRate : 1500;
  } else if (e > 0) {
    next = static_cast<std::int64_t>(interval) + e;
  } else {
    const double shrink = std::min(0.1, static_cast<double>(-e) / 50.0);
    next = static_cast<std::int64_t>(static_cast<double>(interval) * (1.0 - shrink));
  }
  return static_cast<std::uint32_t>(std::max(next, floor));
}
