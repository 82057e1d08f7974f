#include "dvr/torn_tail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dvr/day_file_reader.h"

namespace dvr {

namespace {

// The most a record can take: the fixed fields, a header and a body at their limits.
constexpr std::int64_t kLongestRecord =
    static_cast<std::int64_t>(kStartRecordOverhead) + kMaxFrameLength;

bool ValidTime(const std::uint8_t* t) {
  const auto ok = [](std::uint8_t v, std::uint8_t max) { return v <= max || v == kUnknownTime; };
  return ok(t[0], 23) && ok(t[1], 59) && ok(t[2], 59);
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
  const std::uint8_t* end = tail.data() + window;
  if (window < 5 || end[-5] != 0xFF || end[-4] != 0xD9 || !ValidTime(end - 3)) return false;
  // A record that begins in the window and whose lengths end it exactly at the end.
  RecordInfo info;
  for (std::int64_t p = window - static_cast<std::int64_t>(kNextFrameRecordOverhead); p >= 0; --p) {
    if (ParseRecordAt(tail.data() + p, window - p, 0, info) && info.end == window - p) return true;
  }
  return false;
}

std::int64_t RepairTornTail(int fd, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  if (TailLooksWhole(fd, st.st_size)) return 0;
  const WalkResult walk = WalkRecords(path, [](const RecordInfo&) {}, st.st_size);
  if (!walk.opened) return -1;
  if (walk.complete) return 0;
  if (ftruncate(fd, walk.end) != 0) return -1;
  return st.st_size - walk.end;
}

}  // namespace dvr
