#include "dvr/torn_tail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dvr/day_file_reader.h"
#include "dvr/mapped_file.h"

namespace dvr {

namespace {

// The most a record can take: the fixed fields, a header and a body at their limits.
constexpr std::int64_t kLongestRecord =
    static_cast<std::int64_t>(kStartRecordOverhead) + kMaxFrameLength;

bool ValidTime(const std::uint8_t* t) {
  const auto ok = [](std::uint8_t v, std::uint8_t max) { return v <= max || v == kUnknownTime; };
  return ok(t[0], 23) && ok(t[1], 59) && ok(t[2], 59);
}

// Bytes of `length` ending at `end` close as a recorded frame does: a JPEG end marker, then
// valid time bytes.
bool EndsAsFrame(const std::uint8_t* end, std::int64_t length) {
  return length >= 5 && end[-5] == 0xFF && end[-4] == 0xD9 && ValidTime(end - 3);
}

// The end of the last whole record of the `size` bytes at `bytes`. Records are followed from
// the start; past a stretch that does not parse, the walk goes on at the next record that
// parses and ends as a recorded frame does, so whole runs after an earlier defect count too.
std::int64_t LastWholeRecordEnd(const std::uint8_t* bytes, std::int64_t size) {
  std::int64_t end = 0;
  std::int64_t position = 0;
  RecordInfo info;
  while (position < size) {
    if (ParseRecordAt(bytes + position, size - position, position, info)) {
      end = position = info.end;
      continue;
    }
    for (++position; position < size; ++position) {
      if (ParseRecordAt(bytes + position, size - position, position, info) &&
          EndsAsFrame(bytes + info.end, info.end - position)) {
        break;
      }
    }
  }
  return end;
}

}  // namespace

bool TailLooksWhole(int fd, std::int64_t size) {
  if (size == 0) return true;
  const std::int64_t window = size < kLongestRecord ? size : kLongestRecord;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(window));
  std::int64_t got = 0;
  while (got < window) {
    const ssize_t n = pread(fd, tail.data() + got, static_cast<std::size_t>(window - got),
                            size - window + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += n;
  }
  if (!EndsAsFrame(tail.data() + window, window)) return false;
  // A record that begins in the window and whose lengths end it exactly at the end.
  RecordInfo info;
  for (std::int64_t p = window - static_cast<std::int64_t>(kNextFrameRecordOverhead); p >= 0; --p) {
    if (ParseRecordAt(tail.data() + p, window - p, 0, info) && info.end == window - p) return true;
  }
  return false;
}

std::int64_t RepairTornTail(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  if (TailLooksWhole(fd, st.st_size)) return 0;
  std::int64_t end = 0;
  {
    const MappedFile map(fd, st.st_size);
    if (!map.Mapped()) return -1;
    end = LastWholeRecordEnd(map.Bytes(), st.st_size);
  }
  if (end == st.st_size) return 0;
  if (ftruncate(fd, end) != 0) return -1;
  return st.st_size - end;
}

}  // namespace dvr
