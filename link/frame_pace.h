// The streaming channel's arithmetic: picture size codes, the lag of unacknowledged frames and
// the pace that keeps about eight frames in flight.
#pragma once

#include <cstdint>

struct PictureSize {
  std::int32_t width;
  std::int32_t height;
};

// Codes below 96 are eighths: W = 40, H = 30 is 320 x 240. Only the width code decides.
PictureSize DecodePictureSize(std::uint8_t widthCode, std::uint8_t heightCode);

// Frame numbers run 0 to 65534: the lag is taken modulo 65535.
std::uint32_t FrameLag(std::uint32_t sendCounter, std::uint32_t ackCounter);

// The interval before the next frame, in milliseconds. A phone-chosen rate holds while the lag
// stays within 8 +/- 10 (1500 ms beyond); otherwise the interval grows by 1 ms per frame above 8
// in flight and shrinks by 2 % per frame below (at most 10 %), never below `minimumMs`.
std::uint32_t NextFrameInterval(std::uint32_t interval, std::uint32_t lag,
                                std::uint32_t phoneFrameRate, std::int32_t minimumMs);

// The next frame number after `counter`.
inline std::uint32_t NextFrameNumber(std::uint32_t counter) { return (counter + 1) % 65535; }
