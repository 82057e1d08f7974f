#include "dvr/playback_index.h"

#include <algorithm>

#include "dvr/day_file_reader.h"

namespace dvr {

void PlaybackIndex::Clear() {
  ticks_.clear();
  ticks_.shrink_to_fit();
  for (auto& list : starts_) list.clear();
  for (auto& list : fullFrames_) list.clear();
  end_ = 0;
  lastCamera_ = 255;
}

bool PlaybackIndex::Build(const DayFileReader& file, std::int64_t size) {
  Clear();
  const WalkResult walk = file.Walk(
      [this](const RecordInfo& record) {
        if (record.camera <= lastCamera_) {
          if (ticks_.size() == kMaxTicks) return false;
          ticks_.push_back(record.begin);
        }
        if (record.IsStart()) {
          starts_[record.camera].push_back(record.begin);
        } else if (record.kind != 0) {
          fullFrames_[record.camera].push_back(record.begin);
        }
        lastCamera_ = record.camera;
        return true;
      },
      size);
  end_ = walk.end;
  return walk.opened;
}

bool PlaybackIndex::TickAtOrAfter(std::int64_t offset, std::int64_t& tick) const {
  const auto it = std::lower_bound(ticks_.begin(), ticks_.end(), offset);
  if (it == ticks_.end()) return false;
  tick = *it;
  return true;
}

bool PlaybackIndex::LastStartBefore(int camera, std::int64_t position, std::int64_t& start) const {
  const auto& list = starts_[static_cast<std::size_t>(camera)];
  const auto it = std::lower_bound(list.begin(), list.end(), position);
  if (it == list.begin()) return false;
  start = *std::prev(it);
  return true;
}

std::span<const std::int64_t> PlaybackIndex::FullFramesBetween(int camera, std::int64_t after,
                                                           std::int64_t before) const {
  const auto& list = fullFrames_[static_cast<std::size_t>(camera)];
  auto first = std::upper_bound(list.begin(), list.end(), after);
  auto last = std::lower_bound(first, list.end(), before);
  return {first, last};
}

}  // namespace dvr
