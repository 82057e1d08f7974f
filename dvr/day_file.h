// The day file: one recording file per local date in the recording folder, a plain sequence of
// records with no header, index or trailer. Start records (type 1) begin each camera's codec
// stream in a run; next-frame records (any other type) follow at every recorder tick. Within
// one tick the camera indexes strictly increase, so a record whose camera is not above the
// previous one begins the next tick. Integers are little-endian; positions are 64-bit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "resources/resource_ids.h"

namespace dvr {

inline constexpr int kRecordWidth = 352;
inline constexpr int kRecordHeight = 288;
inline constexpr int kRecordByteCount = kRecordWidth * kRecordHeight * 3;
inline constexpr int kMaxCameraIndex = resources::kCameras - 1;
inline constexpr std::uint32_t kMaxHeaderLength = 4096;
// Header and body of one frame together: the block the reader rebuilds the JPEG in.
inline constexpr std::uint32_t kMaxFrameLength = 131072;

inline constexpr std::uint8_t kStartRecord = 1;
inline constexpr std::uint8_t kNextFrameRecord = 0;
// A time byte when the local time is unknown.
inline constexpr std::uint8_t kUnknownTime = 255;

// "LOCAL.dat": a day file's name is eight digits (month, day, year) followed by it.
extern const char* const kDayFileSuffix;

// True for a day file's name alone: exactly eight digits and "LOCAL.dat". A name that merely
// ends in "LOCAL.dat" would map to another file's date and, deleted by its date, to that file.
bool IsDayFileName(const std::string& name);
// The day files of `folder`: regular files (a link is not followed) with a day file's name, in
// the order of the listing.
std::vector<platform::FileEntry> ListDayFiles(const std::string& folder);
// Opens a day file with `flags` (O_RDONLY, or O_RDWR with O_APPEND and O_CREAT) without
// following a link at its name and without waiting on a FIFO, and keeps it only when it is a
// regular file. -1 when it cannot be opened or is not a regular file; `notRegular` (when given)
// tells the second case.
int OpenDayFile(const std::string& path, int flags, bool* notRegular = nullptr);

// folder + "%.2d%.2d%.4d" of month, day and year + "LOCAL.dat"; no separator is inserted.
std::string RecordingFilePath(const std::string& folder, const platform::LocalTime& date);
// "mm/dd/yyyy" from characters 1-2, 3-4 and 5-8 of the file name.
std::string RecordingDateText(const std::string& fileName);
// folder + the text with every "/" removed + "LOCAL.dat".
std::string RecordingFileFromDateText(const std::string& folder, const std::string& text);

struct RecordTime {
  std::uint8_t hour = kUnknownTime;
  std::uint8_t minute = kUnknownTime;
  std::uint8_t second = kUnknownTime;
};
RecordTime TimeOf(const platform::LocalTime& t);

// Sizes of the fixed parts of the two records.
inline constexpr std::size_t kStartRecordOverhead = 1 + 1 + 4 + 4 + 3;
inline constexpr std::size_t kNextFrameRecordOverhead = 1 + 1 + 1 + 4 + 3;

// Appends one record's bytes to `out` (whose capacity the caller reserves once).
void AppendStartRecord(std::vector<std::uint8_t>& out, std::uint8_t camera,
                       std::span<const std::uint8_t> header, std::span<const std::uint8_t> body,
                       RecordTime time);
void AppendNextFrameRecord(std::vector<std::uint8_t>& out, std::uint8_t camera, std::uint8_t kind,
                           std::span<const std::uint8_t> body, RecordTime time);

}  // namespace dvr
