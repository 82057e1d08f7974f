#include "dvr/day_file.h"

#include <cstdio>

namespace dvr {

const char* const kDayFileSuffix = "LOCAL.dat";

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
