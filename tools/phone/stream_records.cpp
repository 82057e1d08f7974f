/*
 * Reads streaming records through a callback that delivers exact byte counts, assembling
 * little-endian integers byte by byte so the host's own byte order does not matter. Each record
 * reader is one chain of && in wire order, so the first failing field ends the read and leaves the
 * record partly filled.
 */
#include "tools/phone/stream_records.h"

#include "imaging/frame_limits.h"

namespace phone {

namespace {

bool ReadU8(const ReadExactly& read, std::uint8_t& value) { return read(&value, 1); }

bool ReadU16(const ReadExactly& read, std::uint16_t& value) {
  std::uint8_t b[2];
  if (!read(b, 2)) return false;
  // Low byte first: 34 12 gives 0x1234.
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ReadU32(const ReadExactly& read, std::uint32_t& value) {
  std::uint8_t b[4];
  if (!read(b, 4)) return false;
  // Widened before the shift, since a top byte of 0x80 or more would not fit a signed int.
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool ReadBlock(const ReadExactly& read, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::uint32_t length = 0;
  // The limit is tested before the resize, so a huge length from the peer never causes an
  // allocation.
  if (!ReadU32(read, length) || length > limit) return false;
  out.resize(length);
  return length == 0 || read(out.data(), length);
}

bool ReadCamera(const ReadExactly& read, bool multiCamera, int& camera) {
  // Reset first, because a reused record may still hold the camera of an earlier one.
  camera = -1;
  if (!multiCamera) return true;
  std::uint8_t index = 0;
  if (!ReadU8(read, index)) return false;
  camera = index;
  return true;
}

bool ReadLineEnd(const ReadExactly& read) {
  std::uint8_t end = 0;
  return ReadU8(read, end) && end == 0x0A;
}

}  // namespace

bool ReadReferenceRecord(const ReadExactly& read, bool multiCamera, ReferenceRecord& record) {
  return ReadCamera(read, multiCamera, record.camera) && ReadU8(read, record.recording) &&
         ReadBlock(read, imaging::kMaxHeaderBytes, record.header) &&
         ReadBlock(read, imaging::kMaxBodyBytes, record.body) && ReadU32(read, record.interval) &&
         ReadLineEnd(read);
}

bool ReadFrameRecord(const ReadExactly& read, bool multiCamera, FrameRecord& record) {
  return ReadCamera(read, multiCamera, record.camera) && ReadU8(read, record.recording) &&
         ReadU8(read, record.kind) && ReadBlock(read, imaging::kMaxBodyBytes, record.body) &&
         ReadU32(read, record.interval) && ReadU16(read, record.number) && ReadLineEnd(read);
}

}  // namespace phone
