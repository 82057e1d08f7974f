// The records a phone receives on the streaming channel, read field by field from a byte
// source. The server is a peer like any other: lengths are checked against the codec's limits
// before anything is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace phone {

// Reads exactly `count` bytes into `out`; false when the connection ends first.
using ReadExactly = std::function<bool(void* out, std::size_t count)>;

struct ReferenceRecord {
  int camera = -1;  // -1 in single-camera mode
  std::uint8_t recording = 0;
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
  std::uint32_t interval = 0;
};

struct FrameRecord {
  int camera = -1;
  std::uint8_t recording = 0;
  std::uint8_t kind = 0;  // 1 full frame, 0 difference frame
  std::vector<std::uint8_t> body;
  std::uint32_t interval = 0;
  std::uint16_t number = 0;
};

// False when the connection ends, a length is beyond the codec's limits, or the record does
// not end in 0x0A. The vectors keep their capacity from record to record.
bool ReadReferenceRecord(const ReadExactly& read, bool multiCamera, ReferenceRecord& record);
bool ReadFrameRecord(const ReadExactly& read, bool multiCamera, FrameRecord& record);

}  // namespace phone
