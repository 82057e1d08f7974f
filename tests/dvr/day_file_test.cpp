#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "dvr/day_file.h"
#include "dvr/day_file_reader.h"
#include "dvr/torn_tail.h"
#include "tests/dvr/dvr_fixture.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::ParseDayFile;

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(DayFileNames, PathDateTextAndBack) {
  EXPECT_EQ(dvr::RecordingFilePath("/rec/", {2008, 3, 7, 5, 23, 59, 1, 0}), "/rec/03072008LOCAL.dat");
  EXPECT_EQ(dvr::RecordingFilePath("/rec", {2026, 12, 21, 1, 0, 0, 0, 0}), "/rec12212026LOCAL.dat");
  EXPECT_EQ(dvr::RecordingDateText("03072008LOCAL.dat"), "03/07/2008");
  EXPECT_EQ(dvr::RecordingFileFromDateText("/rec/", "03/07/2008"), "/rec/03072008LOCAL.dat");
  // A file named exactly "LOCAL.dat" is listed with its first eight characters.
  EXPECT_EQ(dvr::RecordingDateText("LOCAL.dat"), "LO/CA/L.da");
  EXPECT_EQ(dvr::RecordingFileFromDateText("/rec/", "LO/CA/L.da"), "/rec/LOCAL.daLOCAL.dat");
  EXPECT_EQ(dvr::RecordingFileFromDateText("/rec/", ""), "/rec/LOCAL.dat");
}

// Only eight digits and "LOCAL.dat" name a day file: anything else ending in "LOCAL.dat" would
// be listed under another file's date.
TEST(DayFileNames, OnlyEightDigitsAndTheSuffixNameADayFile) {
  const std::pair<const char*, bool> cases[] = {
      {"03072008LOCAL.dat", true},          {"00000000LOCAL.dat", true},
      {"LOCAL.dat", false},                 {"12312007-backupLOCAL.dat", false},
      {"1231200LOCAL.dat", false},          {"123120071LOCAL.dat", false},
      {"1231200xLOCAL.dat", false},         {"12/31/07LOCAL.dat", false},
      {"03072008local.dat", false},         {"03072008LOCAL.dat.bak", false},
      {"03072008LOCAL.da", false},          {" 3072008LOCAL.dat", false},
  };
  for (const auto& [name, isDayFile] : cases) EXPECT_EQ(dvr::IsDayFileName(name), isDayFile) << name;
}

// Both layouts, byte for byte.
TEST(DayFileRecords, LayoutByteForByte) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> header = {0xFF, 0xD8, 0xFF, 0xDA};
  const std::vector<std::uint8_t> body = {0x11, 0x22, 0xFF, 0xD9};
  dvr::AppendStartRecord(out, 2, header, body, {13, 4, 59});
  dvr::AppendNextFrameRecord(out, 5, 1, {body.data(), 2}, {0, 0, 1});
  const std::vector<std::uint8_t> expected = {
      2, 1, 4, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0xDA, 4, 0, 0, 0, 0x11, 0x22, 0xFF, 0xD9, 13, 4, 59,
      5, 0, 1, 2, 0, 0, 0, 0x11, 0x22, 0, 0, 1};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(dvr::TimeOf({2008, 3, 7, 5, 23, 59, 58, 0}).hour, 23);
  const dvr::RecordTime unknown = dvr::TimeOf({2008, 3, 7, 5, 24, 0, 0, 0});
  EXPECT_EQ(unknown.hour, 255);
  EXPECT_EQ(unknown.second, 255);
}

class DayFileReading : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return folder.Folder() + name; }
  dvrtest::TempFolder folder;
};

TEST_F(DayFileReading, ZeroByteFileHoldsNoRecords) {
  const std::string path = Path("01012008LOCAL.dat");
  WriteBytes(path, {});
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  dvr::RecordInfo info;
  EXPECT_EQ(reader.ReadRecord(0, info, nullptr), dvr::ReadOutcome::End);
  int count = 0;
  const dvr::WalkResult walk = reader.Walk([&](const dvr::RecordInfo&) { return ++count > 0; });
  EXPECT_TRUE(walk.opened);
  EXPECT_TRUE(walk.complete);
  EXPECT_EQ(count, 0);
}

struct LimitCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Start(std::uint8_t camera, std::uint32_t h, std::uint32_t b) {
  std::vector<std::uint8_t> out = {camera, 1};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
  out.resize(out.size() + h, 0xAA);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
  out.resize(out.size() + b, 0xBB);
  out.insert(out.end(), {1, 2, 3});
  return out;
}

std::vector<std::uint8_t> Next(std::uint8_t camera, std::uint32_t b) {
  std::vector<std::uint8_t> out = {camera, 0, 0};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
  out.resize(out.size() + b, 0xCC);
  out.insert(out.end(), {1, 2, 3});
  return out;
}

class DayFileLimits : public DayFileReading, public ::testing::WithParamInterface<LimitCase> {};

// A record out of the format's limits reads as the end of the file, after the whole ones.
TEST_P(DayFileLimits, EndTheFileAfterTheWholeRecords) {
  std::vector<std::uint8_t> bytes = Next(0, 10);
  const auto& bad = GetParam().bytes;
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  const std::string path = Path("01012008LOCAL.dat");
  WriteBytes(path, bytes);
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  auto buffers = std::make_unique<dvr::RecordBuffers>();
  dvr::RecordInfo info;
  ASSERT_EQ(reader.ReadRecord(0, info, buffers.get()), dvr::ReadOutcome::Record);
  EXPECT_EQ(info.end, 20);
  EXPECT_EQ(reader.ReadRecord(info.end, info, buffers.get()), dvr::ReadOutcome::End);
  int count = 0;
  const dvr::WalkResult walk = reader.Walk([&](const dvr::RecordInfo&) { return ++count > 0; });
  EXPECT_EQ(count, 1);
  EXPECT_EQ(walk.end, 20);
  EXPECT_FALSE(walk.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DayFileLimits,
    ::testing::Values(LimitCase{"header over 4096", Start(0, 4097, 10)},
                      LimitCase{"header and body over 128 KiB", Start(0, 4096, 131072 - 4095)},
                      LimitCase{"body over 128 KiB", Next(1, 131073)},
                      LimitCase{"camera 6", Next(6, 10)},
                      LimitCase{"camera 255", Start(255, 10, 10)},
                      LimitCase{"torn body", {1, 0, 0, 50, 0, 0, 0, 1, 2, 3}},
                      LimitCase{"torn time", {1, 0, 0, 1, 0, 0, 0, 9, 1}},
                      // Never written: what a zero-filled tail reads as.
                      LimitCase{"next frame with an empty body", Next(1, 0)},
                      LimitCase{"zeros", std::vector<std::uint8_t>(100, 0)},
                      LimitCase{"camera byte alone", {1}}));

// The largest records the limits allow are read whole.
TEST_F(DayFileReading, RecordsAtTheLimitsAreRead) {
  std::vector<std::uint8_t> bytes = Start(5, 4096, 131072 - 4096);
  const auto next = Next(0, 131072);
  bytes.insert(bytes.end(), next.begin(), next.end());
  const std::string path = Path("01012008LOCAL.dat");
  WriteBytes(path, bytes);
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  auto buffers = std::make_unique<dvr::RecordBuffers>();
  dvr::RecordInfo info;
  ASSERT_EQ(reader.ReadRecord(0, info, buffers.get()), dvr::ReadOutcome::Record);
  EXPECT_EQ(info.headerLength, 4096u);
  EXPECT_EQ(info.camera, 5);
  ASSERT_EQ(reader.ReadRecord(info.end, info, buffers.get()), dvr::ReadOutcome::Record);
  EXPECT_EQ(info.bodyLength, 131072u);
  EXPECT_EQ(info.end, static_cast<std::int64_t>(bytes.size()));
  EXPECT_TRUE(reader.Walk([](const dvr::RecordInfo&) { return true; }).complete);
}

// The tail check trusts only a record that ends in a JPEG end marker and time bytes exactly at
// the end of the file; any cut inside the last record is found and cut back.
TEST_F(DayFileReading, TornTailIsCutBackToTheLastWholeRecord) {
  std::vector<std::uint8_t> whole = Start(0, 4, 6);
  whole[whole.size() - 5] = 0xFF;
  whole[whole.size() - 4] = 0xD9;
  auto second = Next(0, 8);
  second[second.size() - 5] = 0xFF;
  second[second.size() - 4] = 0xD9;
  whole.insert(whole.end(), second.begin(), second.end());
  const std::string path = Path("01012008LOCAL.dat");
  for (std::size_t cut = 0; cut <= second.size(); ++cut) {
    std::vector<std::uint8_t> bytes(whole.begin(), whole.end() - static_cast<long>(cut));
    WriteBytes(path, bytes);
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const bool intact = cut == 0 || cut == second.size();
    EXPECT_EQ(dvr::TailLooksWhole(fd, static_cast<std::int64_t>(bytes.size())), intact) << cut;
    EXPECT_EQ(dvr::RepairTornTail(fd), intact ? 0 : static_cast<std::int64_t>(second.size() - cut))
        << cut;
    close(fd);
    std::size_t rest = 0;
    ParseDayFile(FileBytes(path), &rest);
    EXPECT_EQ(rest, 0u) << cut;
  }
}

}  // namespace
