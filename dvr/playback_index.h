// What the player learns of a day file in one walk over its record headers at the start of
// playback: where each tick begins, and for each camera where its start records and full
// frames lie. A seek then decodes only the last start record and the last full frame of each
// camera before the target, instead of every key frame from the start of the file. The index
// holds at most the ticks of a day at the highest rate; a file with more (which the recorder
// cannot write) is indexed up to there, and seeks beyond read on from the index's end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dvr/day_file.h"

namespace dvr {

class DayFileReader;

class PlaybackIndex {
 public:
  // 1500 ticks a minute for 1440 minutes.
  static constexpr std::size_t kMaxTicks = 1500 * 1440;

  // Walks the open file up to `size` bytes; false when it cannot be read.
  bool Build(const DayFileReader& file, std::int64_t size);
  void Clear();

  // The first tick that begins at or after `offset`; false when none does in the indexed part.
  bool TickAtOrAfter(std::int64_t offset, std::int64_t& tick) const;
  // The end of the indexed part and the camera of its last record (255 when it holds none).
  std::int64_t End() const { return end_; }
  std::uint8_t LastCamera() const { return lastCamera_; }
  // The camera's last start record before `position`; false when it has none there.
  bool LastStartBefore(int camera, std::int64_t position, std::int64_t& start) const;
  // The camera's full frames after `after` and before `before`, in file order.
  std::span<const std::int64_t> FullFramesBetween(int camera, std::int64_t after,
                                              std::int64_t before) const;
  std::size_t TickCount() const { return ticks_.size(); }

 private:
  std::vector<std::int64_t> ticks_;
  std::array<std::vector<std::int64_t>, kMaxCameraIndex + 1> starts_;
  std::array<std::vector<std::int64_t>, kMaxCameraIndex + 1> fullFrames_;
  std::int64_t end_ = 0;
  std::uint8_t lastCamera_ = 255;
};

}  // namespace dvr
