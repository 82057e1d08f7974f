#include "link/frame_pace.h"

#include <algorithm>

std::uint32_t FrameLag(std::uint32_t sendCounter, std::uint32_t ackCounter) {
  if (ackCounter > sendCounter) return sendCounter - ackCounter + 65535;
  return sendCounter - ackCounter;
}

std::uint32_t NextFrameInterval(std::uint32_t interval, std::uint32_t lag,
                                std::uint32_t phoneFrameRate, std::int32_t minimumMs) {
  const std::int64_t e = static_cast<std::int64_t>(lag) - 8;
  if (phoneFrameRate != 0) return (e >= -10 && e <= 10) ? 1000 / phoneFrameRate : 1500;
  if (e > 0) return interval + static_cast<std::uint32_t>(e);
  const double shrink = std::min(0.1, static_cast<double>(-e) / 50.0);
  auto next = static_cast<std::int64_t>(static_cast<double>(interval) * (1.0 - shrink));
  if (next < minimumMs) next = minimumMs;
  return static_cast<std::uint32_t>(next);
}
