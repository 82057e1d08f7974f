#include "dvr/day_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dvr {

const char* const kDayFileSuffix = "LOCAL.dat";

namespace {
constexpr std::size_t kDateDigits = 8;
}  // namespace

bool IsDayFileName(const std::string& name) {
  const std::size_t suffix = std::strlen(kDayFileSuffix);
  if (name.size() != kDateDigits + suffix || name.compare(kDateDigits, suffix, kDayFileSuffix) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < kDateDigits; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::vector<platform::FileEntry> ListDayFiles(const std::string& folder) {
  std::vector<platform::FileEntry> files = platform::ListFiles(folder, kDayFileSuffix);
  std::erase_if(files, [](const platform::FileEntry& file) { return !IsDayFileName(file.name); });
  return files;
}

int OpenDayFile(const std::string& path, int flags, bool* notRegular) {
  if (notRegular != nullptr) *notRegular = false;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // ELOOP: the name is a link.
    if (notRegular != nullptr) *notRegular = errno == ELOOP;
    return -1;
  }
  struct stat st {};
  const bool examined = fstat(fd, &st) == 0;
  if (examined && S_ISREG(st.st_mode)) return fd;
  close(fd);
  if (notRegular != nullptr) *notRegular = examined;
  return -1;
}

std::string RecordingFilePath(const std::string& folder, const platform::LocalTime& date) {
  char name[64];
  std::snprintf(name, sizeof name, "%.2d%.2d%.4d", date.month, date.day, date.year);
  return folder + name + kDayFileSuffix;
}

std::string RecordingDateText(const std::string& fileName) {
  const auto part = [&](std::size_t from, std::size_t count) {
    return from < fileName.size() ? fileName.substr(from, count) : std::string();
  };
  return part(0, 2) + "/" + part(2, 2) + "/" + part(4, 4);
}

std::string RecordingFileFromDateText(const std::string& folder, const std::string& text) {
  std::string name;
  for (char c : text) {
    if (c != '/') name.push_back(c);
  }
  return folder + name + kDayFileSuffix;
}

RecordTime TimeOf(const platform::LocalTime& t) {
  const auto inRange = [](int value, int max) { return value >= 0 && value <= max; };
  if (!inRange(t.hour, 23) || !inRange(t.minute, 59) || !inRange(t.second, 59)) return {};
  return {static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.minute),
          static_cast<std::uint8_t>(t.second)};
}

namespace {

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendTime(std::vector<std::uint8_t>& out, RecordTime time) {
  out.push_back(time.hour);
  out.push_back(time.minute);
  out.push_back(time.second);
}

}  // namespace

void AppendStartRecord(std::vector<std::uint8_t>& out, std::uint8_t camera,
                       std::span<const std::uint8_t> header, std::span<const std::uint8_t> body,
                       RecordTime time) {
  out.push_back(camera);
  out.push_back(kStartRecord);
  AppendU32(out, static_cast<std::uint32_t>(header.size()));
  AppendBytes(out, header);
  AppendU32(out, static_cast<std::uint32_t>(body.size()));
  AppendBytes(out, body);
  AppendTime(out, time);
}

void AppendNextFrameRecord(std::vector<std::uint8_t>& out, std::uint8_t camera, std::uint8_t kind,
                           std::span<const std::uint8_t> body, RecordTime time) {
  out.push_back(camera);
  out.push_back(kNextFrameRecord);
  out.push_back(kind);
  AppendU32(out, static_cast<std::uint32_t>(body.size()));
  AppendBytes(out, body);
  AppendTime(out, time);
}

}  // namespace dvr
