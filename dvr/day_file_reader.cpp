#include "dvr/day_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dvr/mapped_file.h"

namespace dvr {

namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Fixed fields before the first variable part.
constexpr std::size_t kStartPrefix = 6;      // camera, type, header length
constexpr std::size_t kNextFramePrefix = 7;  // camera, type, kind, body length

// A next-frame body is never empty: every frame is a JPEG with data after its stream header.
bool NextFrameBodyFits(std::uint32_t length) { return length > 0 && length <= kMaxFrameLength; }

}  // namespace

bool ParseRecordAt(const std::uint8_t* p, std::int64_t available, std::int64_t begin,
                   RecordInfo& info) {
  if (available < 2) return false;
  info = {};
  info.begin = begin;
  info.camera = p[0];
  info.type = p[1];
  if (info.camera > kMaxCameraIndex) return false;
  std::int64_t length;
  if (info.IsStart()) {
    if (available < static_cast<std::int64_t>(kStartPrefix)) return false;
    info.headerLength = U32(p + 2);
    if (info.headerLength > kMaxHeaderLength) return false;
    const std::int64_t bodyField = kStartPrefix + info.headerLength;
    if (available < bodyField + 4) return false;
    info.bodyLength = U32(p + bodyField);
    if (info.bodyLength > kMaxFrameLength - info.headerLength) return false;
    length = bodyField + 4 + info.bodyLength + 3;
  } else {
    if (available < static_cast<std::int64_t>(kNextFramePrefix)) return false;
    info.kind = p[2];
    info.bodyLength = U32(p + 3);
    if (!NextFrameBodyFits(info.bodyLength)) return false;
    length = kNextFramePrefix + info.bodyLength + 3;
  }
  if (available < length) return false;
  const std::uint8_t* time = p + length - 3;
  info.time = {time[0], time[1], time[2]};
  info.end = begin + length;
  return true;
}

DayFileReader::~DayFileReader() { Close(); }

bool DayFileReader::Open(const std::string& path, bool* notRegular) {
  Close();
  fd_ = OpenDayFile(path, O_RDONLY, notRegular);
  return fd_ >= 0;
}

void DayFileReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::int64_t DayFileReader::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool DayFileReader::ReadExactly(std::int64_t position, void* into, std::size_t count) const {
  auto* out = static_cast<std::uint8_t*>(into);
  while (count > 0) {
    const ssize_t n = pread(fd_, out, count, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    position += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool DayFileReader::PeekCamera(std::int64_t position, std::uint8_t& camera) const {
  return fd_ >= 0 && ReadExactly(position, &camera, 1);
}

ReadOutcome DayFileReader::ReadRecord(std::int64_t position, RecordInfo& info,
                                      RecordBuffers* buffers, bool readBody) const {
  if (fd_ < 0) return ReadOutcome::End;
  std::uint8_t fixed[kNextFramePrefix + 4]{};
  if (!ReadExactly(position, fixed, 2)) return ReadOutcome::End;
  info = {};
  info.begin = position;
  info.camera = fixed[0];
  info.type = fixed[1];
  if (info.camera > kMaxCameraIndex) return ReadOutcome::End;
  std::int64_t at = position + 2;
  std::uint8_t* bodyOut = nullptr;
  if (info.IsStart()) {
    if (!ReadExactly(at, fixed + 2, 4)) return ReadOutcome::End;
    info.headerLength = U32(fixed + 2);
    at += 4;
    if (info.headerLength > kMaxHeaderLength) return ReadOutcome::End;
    if (buffers != nullptr && !ReadExactly(at, buffers->header.data(), info.headerLength))
      return ReadOutcome::End;
    at += info.headerLength;
    if (!ReadExactly(at, fixed, 4)) return ReadOutcome::End;
    info.bodyLength = U32(fixed);
    at += 4;
    if (info.bodyLength > kMaxFrameLength - info.headerLength) return ReadOutcome::End;
    if (buffers != nullptr) bodyOut = buffers->body.data();
  } else {
    if (!ReadExactly(at, fixed + 2, 5)) return ReadOutcome::End;
    info.kind = fixed[2];
    info.bodyLength = U32(fixed + 3);
    at += 5;
    if (!NextFrameBodyFits(info.bodyLength)) return ReadOutcome::End;
    if (buffers != nullptr && readBody) bodyOut = buffers->body.data();
  }
  if (bodyOut != nullptr && !ReadExactly(at, bodyOut, info.bodyLength)) return ReadOutcome::End;
  at += info.bodyLength;
  std::uint8_t time[3];
  if (!ReadExactly(at, time, 3)) return ReadOutcome::End;
  info.time = {time[0], time[1], time[2]};
  info.end = at + 3;
  return ReadOutcome::Record;
}

WalkResult DayFileReader::Walk(const std::function<bool(const RecordInfo&)>& each,
                               std::int64_t limit) const {
  WalkResult result;
  const std::int64_t now = Size();
  if (now < 0) return result;
  const std::int64_t size = limit < 0 || limit > now ? now : limit;
  const MappedFile map(fd_, size);
  if (!map.Mapped()) return result;
  result.opened = true;
  std::int64_t position = 0;
  RecordInfo info;
  bool stopped = false;
  while (position < size && ParseRecordAt(map.Bytes() + position, size - position, position, info)) {
    if (!each(info)) {
      stopped = true;
      break;
    }
    position = info.end;
  }
  result.end = position;
  result.complete = !stopped && position == size;
  return result;
}

}  // namespace dvr
