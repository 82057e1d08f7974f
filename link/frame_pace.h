// The streaming channel's arithmetic and state: the lag of unacknowledged frames and the pace
// that keeps about eight frames in flight.
#pragma once

#include <atomic>
#include <cstdint>

// Frame numbers run 0 to 65534: the lag is taken modulo 65535.
std::uint32_t FrameLag(std::uint32_t sendCounter, std::uint32_t ackCounter);

// The interval before the next frame, in milliseconds. A phone-chosen rate holds while the lag
// stays within 8 +/- 10 (1500 ms beyond); otherwise the interval grows by 1 ms per frame above 8
// in flight and shrinks by 2 % per frame below (at most 10 %). Either way it is never below
// `minimumMs` (the MaxFrameRate setting), nor below 1 ms.
std::uint32_t NextFrameInterval(std::uint32_t interval, std::uint32_t lag,
                                std::uint32_t phoneFrameRate, std::int32_t minimumMs);

// The next frame number after `counter`.
inline std::uint32_t NextFrameNumber(std::uint32_t counter) { return (counter + 1) % 65535; }

// The interval every reference frame sets, in milliseconds.
constexpr std::uint32_t kReferenceInterval = 200;
// More frames in flight than this end the connection.
constexpr std::uint32_t kMaxUnacknowledged = 100;

// A link's pace: the frames sent and acknowledged, the rate the phone asks for, and the interval
// between frames. The command thread writes the acknowledgements; the streaming thread the rest.
struct FramePace {
  // An 'F' command: the last frame the phone received and the rate it asks for.
  void Acknowledge(std::uint32_t frameNumber, std::uint32_t rate) {
    ackCounter = frameNumber;
    phoneFrameRate = rate;
  }
  // A reference frame was sent: numbering starts again, at the reference interval.
  void Restart() {
    frameInterval = kReferenceInterval;
    sendCounter = 0;
    ackCounter = 0;
  }
  std::uint32_t Lag() const { return FrameLag(sendCounter, ackCounter); }
  // The interval before the next frame, from the lag now; never below `minimumMs`.
  std::uint32_t Adapt(std::int32_t minimumMs) {
    frameInterval = NextFrameInterval(frameInterval, Lag(), phoneFrameRate, minimumMs);
    return frameInterval;
  }
  // The number of the record about to be sent; the counter moves on.
  std::uint16_t TakeFrameNumber() {
    const std::uint32_t number = sendCounter;
    sendCounter = NextFrameNumber(number);
    return static_cast<std::uint16_t>(number);
  }

  std::atomic<std::uint32_t> frameInterval{100};
  std::atomic<std::uint32_t> phoneFrameRate{0};
  std::atomic<bool> streaming{false};
  std::atomic<std::uint32_t> sendCounter{0};
  std::atomic<std::uint32_t> ackCounter{0};
  // The tick count at which the last frame went out (streaming thread only).
  std::uint32_t lastFrameTick = 0;
};
