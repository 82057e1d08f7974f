// The settings the DVR reads, as its owner keeps them: a copy taken at the moment of use.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "resources/resource_ids.h"

namespace dvr {

struct DVRSettings {
  std::bitset<resources::kCameras> RecordingCams;  // bit i set: camera i is recorded
  std::int32_t RecordingQuality = 100;     // 0 to 100
  std::int32_t RecordingFrameRate = 10000; // milliseconds between recorded frames
  std::string RecordingPath;               // ends in "/"
  bool QuotaEnabled = false;
  std::int32_t QuotaDays = 60;
  bool RecordOnStart = false;              // every start of the server starts a recording run
};

}  // namespace dvr
