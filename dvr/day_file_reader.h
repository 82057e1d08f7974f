// Reading a day file: one record at a time at a 64-bit position into the caller's buffers
// (the player), and a fast walk over the record headers alone (the playback index). A record
// whose lengths break the format's limits, whose camera index is above 5, or a next-frame
// record with an empty body (which the recorder never writes: it is what a zero-filled tail
// reads as) is treated like the end of the file: nothing is read outside the buffers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "dvr/day_file.h"

namespace dvr {

// The fixed fields of one record and where it lies in the file.
struct RecordInfo {
  std::int64_t begin = 0;
  std::int64_t end = 0;  // one past its last byte: where the next record begins
  std::uint8_t camera = 0;
  std::uint8_t type = 0;
  std::uint8_t kind = 0;  // next-frame records: 1 full frame, 0 difference frame
  std::uint32_t headerLength = 0;
  std::uint32_t bodyLength = 0;
  RecordTime time;

  bool IsStart() const { return type == kStartRecord; }
};

// The result of a walk over the records: where the last record it went through ends, and
// whether that is where the walk reached its limit (false: a torn or out-of-limits record
// follows, or the walk was stopped).
struct WalkResult {
  bool opened = false;
  std::int64_t end = 0;
  bool complete = true;
};

enum class ReadOutcome {
  Record,   // a whole record was read
  End,      // nothing more: the end of the file, a torn last record, or a record out of limits
};

// The buffers a record is read into, allocated once with their owner.
struct RecordBuffers {
  std::array<std::uint8_t, kMaxHeaderLength> header{};
  std::array<std::uint8_t, kMaxFrameLength> body{};
};

class DayFileReader {
 public:
  DayFileReader() = default;
  ~DayFileReader();
  DayFileReader(const DayFileReader&) = delete;
  DayFileReader& operator=(const DayFileReader&) = delete;

  // Read-only, shared with the recorder writing the same file; a link, a FIFO or anything but a
  // regular file is refused (`notRegular`, when given, tells that case).
  bool Open(const std::string& path, bool* notRegular = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The size now (the file may grow while it is read); -1 when closed.
  std::int64_t Size() const;

  // The record at `position`: its fields, and when `buffers` is given its header and body.
  // With `readBody` false the body of a next-frame record is not read (only its length).
  ReadOutcome ReadRecord(std::int64_t position, RecordInfo& info, RecordBuffers* buffers,
                         bool readBody = true) const;
  // The camera byte of the record at `position`; false at the end of the file.
  bool PeekCamera(std::int64_t position, std::uint8_t& camera) const;

  // Walks the records from the start up to `limit` bytes (the size now when negative), reading
  // only their fixed fields; calls `each` for every whole record in order until it returns
  // false. The result's end is then where that record begins.
  WalkResult Walk(const std::function<bool(const RecordInfo&)>& each, std::int64_t limit = -1) const;

 private:
  bool ReadExactly(std::int64_t position, void* into, std::size_t count) const;
  int fd_ = -1;
};

// The record whose fixed fields start at `p` (`available` bytes from there), checked against
// the limits. False when it is torn or out of limits.
bool ParseRecordAt(const std::uint8_t* p, std::int64_t available, std::int64_t begin,
                   RecordInfo& info);

}  // namespace dvr
