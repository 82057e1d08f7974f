// Paces the pictures a camera draws into its preview: at most one per interval (30 a second),
// judged by the frames' own timestamps, so a faster device shows fewer of its frames and a
// device at the rate shows each one despite the jitter of its timestamps.
#pragma once

#include <algorithm>
#include <cstdint>

class PreviewPacer {
 public:
  static constexpr std::int64_t kIntervalUs = 1'000'000 / 30;
  static constexpr std::int64_t kJitterUs = 3'000;

  // True when the frame taken at `timestampUs` is to be drawn.
  bool Due(std::int64_t timestampUs) {
    if (!started_ || timestampUs < last_) {
      // The first frame, or the device's clock started again.
      started_ = true;
      last_ = timestampUs;
      return true;
    }
    if (timestampUs - last_ < kIntervalUs - kJitterUs) return false;
    // Every drawn frame moves the mark a whole interval on, so jitter never adds pictures.
    last_ = std::max(last_ + kIntervalUs, timestampUs - kJitterUs);
    return true;
  }

  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  std::int64_t last_ = 0;
};
