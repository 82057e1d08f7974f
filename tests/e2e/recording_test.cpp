// A phone starts and stops the recording of the camera it watches on the real server; the day
// file is read back by a reader of this test's own, record by record, byte by byte.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "imaging/jpeg.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr int kRecordedWidth = 352;
constexpr int kRecordedHeight = 288;
constexpr std::size_t kMaxHeader = 4096;
constexpr std::size_t kMaxFrame = 131072;

// One record of a day file: type 1 starts a camera's stream, any other type is its next frame.
struct Record {
  int camera = 0;
  int type = 0;
  int kind = 0;  // next frames: 1 full, 0 difference
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
  int hour = 0, minute = 0, second = 0;
};

struct DayFile {
  std::vector<Record> records;
  bool whole = false;  // the last record ends exactly at the end of the file
  std::uintmax_t wholeBytes = 0;  // where the last complete record ends
  std::string fault;   // a record that breaks the format's limits
};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

DayFile ReadDayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DayFile file;
  std::size_t at = 0;
  const auto take = [&](std::size_t count, std::vector<std::uint8_t>* into) {
    if (b.size() - at < count) return false;
    if (into) into->assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
    return true;
  };
  while (at < b.size()) {
    Record r;
    const std::size_t begin = at;
    if (!take(2, nullptr)) break;
    r.camera = b[begin];
    r.type = b[begin + 1];
    if (r.camera > 5) {
      file.fault = "camera index " + std::to_string(r.camera) + " at " + std::to_string(begin);
      return file;
    }
    std::size_t headerLength = 0;
    if (r.type == 1) {
      if (!take(4, nullptr)) break;
      headerLength = Le32(b, at - 4);
      if (headerLength > kMaxHeader) {
        file.fault = "header length " + std::to_string(headerLength) + " at " + std::to_string(begin);
        return file;
      }
      if (!take(headerLength, &r.header)) break;
    } else {
      if (!take(1, nullptr)) break;
      r.kind = b[at - 1];
    }
    if (!take(4, nullptr)) break;
    const std::size_t bodyLength = Le32(b, at - 4);
    if (bodyLength > kMaxFrame) {
      file.fault = "body length " + std::to_string(bodyLength) + " at " + std::to_string(begin);
      return file;
    }
    if (!take(bodyLength, &r.body) || !take(3, nullptr)) break;
    r.hour = b[at - 3];
    r.minute = b[at - 2];
    r.second = b[at - 1];
    file.records.push_back(std::move(r));
    file.wholeBytes = at;
    if (at == b.size()) file.whole = true;
  }
  if (b.empty()) file.whole = true;
  return file;
}

// The recording runs of a file: each begins with its start records. The runs point into `file`.
std::vector<std::vector<const Record*>> Runs(const DayFile& file) {
  std::vector<std::vector<const Record*>> runs;
  bool inStarts = false;
  for (const Record& r : file.records) {
    if (r.type == 1 && !inStarts) runs.emplace_back();
    inStarts = r.type == 1;
    if (!runs.empty()) runs.back().push_back(&r);
  }
  return runs;
}

std::size_t NextFrames(const std::vector<const Record*>& run) {
  std::size_t count = 0;
  for (const Record* r : run) count += r->type != 1 ? 1 : 0;
  return count;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    const auto frame = testpictures::VtestFrame(1, 768, 576);
    ASSERT_TRUE(frame);
    scene_.emplace(std::vector<const imaging::Picture*>{frame.get()});
    ASSERT_TRUE(scene_->Written());
    ASSERT_TRUE(cameras_.Start({scene_->Path()}, 10, why)) << why;
    ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Recording");
    settings.RecordingCams.reset();  // the phone's request picks the camera
    settings.RecordingFrameRate = 100;
    settings.RecordingPath = recordings_.Path().string() + "/";
    ASSERT_TRUE(server_.Start(settings, cameras_.List()));
    ASSERT_TRUE(WaitServing()) << server_.Output();
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  static bool WaitServing() { return e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort); }

  void Command(const std::string& command) {
    const auto run = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "3", "--command", command + "@1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string message;
    EXPECT_TRUE(e2e::SummaryHolds(run.summary, "commands=1", message)) << message << "\n" << run.output;
  }

  std::optional<std::filesystem::path> DayFilePath() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(recordings_.Path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 17 && name.ends_with("LOCAL.dat")) return entry.path();
    }
    return std::nullopt;
  }

  // Waits until the file's last run holds at least `frames` next-frame records.
  bool WaitRecorded(std::size_t runs, std::size_t frames) const {
    return testsupport::WaitUntil(
        [&] {
          const auto path = DayFilePath();
          if (!path) return false;
          const DayFile file = ReadDayFile(*path);
          const auto found = Runs(file);
          return found.size() >= runs && NextFrames(found[runs - 1]) >= frames;
        },
        20000);
  }

  // Made from a recorded frame once the frames are known to be there.
  std::optional<e2e::PictureFolder> scene_;
  e2e::NetworkCameras cameras_;
  e2e::TempFolder recordings_;
  e2e::ServerUnderTest server_;
};

TEST_F(Recording, PhoneStartsAndStopsTheDayFile) {
  Command("STARTRE");
  ASSERT_TRUE(WaitRecorded(1, 5)) << server_.Output();
  Command("STOPREC");
  const auto path = DayFilePath();
  ASSERT_TRUE(path);
  const auto stopped = std::filesystem::file_size(*path);
  // A phone's whole conversation later the file has not grown.
  const auto later = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "20"});
  ASSERT_EQ(later.exitCode, 0) << later.output;
  EXPECT_EQ(std::filesystem::file_size(*path), stopped);

  const DayFile file = ReadDayFile(*path);
  ASSERT_TRUE(file.fault.empty()) << file.fault;
  EXPECT_TRUE(file.whole);
  const auto runs = Runs(file);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GE(runs[0].size(), 6u);
  // The phone watched camera 0: one stream, its start record first.
  const Record& start = *runs[0][0];
  EXPECT_EQ(start.camera, 0);
  EXPECT_EQ(start.type, 1);
  ASSERT_GE(start.header.size(), 4u);
  EXPECT_EQ(start.header[0], 0xFF);
  EXPECT_EQ(start.header[1], 0xD8);
  EXPECT_EQ(start.header[start.header.size() - 2], 0xFF);
  EXPECT_EQ(start.header[start.header.size() - 1], 0xDA);
  EXPECT_LE(start.hour, 23);
  EXPECT_LE(start.minute, 59);
  EXPECT_LE(start.second, 59);

  std::vector<std::uint8_t> jpeg = start.header;
  jpeg.insert(jpeg.end(), start.body.begin(), start.body.end());
  const auto picture = imaging::DecodeJpeg(jpeg);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), kRecordedWidth);
  ASSERT_EQ(picture->Height(), kRecordedHeight);
  const double psnr = testpictures::Psnr(*testpictures::VtestFrame(1, kRecordedWidth, kRecordedHeight), *picture);
  EXPECT_GE(psnr, 25.0);
  std::printf("figures: recorded start frame psnr=%.2f dB, %zu bytes\n", psnr, jpeg.size());

  std::size_t bytes = 0;
  for (std::size_t i = 1; i < runs[0].size(); ++i) {
    const Record& next = *runs[0][i];
    EXPECT_EQ(next.camera, 0);
    EXPECT_EQ(next.type, 0);
    EXPECT_TRUE(next.kind == 0 || next.kind == 1) << next.kind;
    bytes += next.body.size() + 10;
    if (next.kind == 1) {
      std::vector<std::uint8_t> full = start.header;
      full.insert(full.end(), next.body.begin(), next.body.end());
      const auto decoded = imaging::DecodeJpeg(full);
      ASSERT_TRUE(decoded) << "record " << i;
      EXPECT_EQ(decoded->Width(), kRecordedWidth);
    }
  }
  std::printf("figures: %zu next-frame records, %.0f bytes a record\n", runs[0].size() - 1,
              static_cast<double>(bytes) / static_cast<double>(runs[0].size() - 1));
}

TEST_F(Recording, KilledWhileRecordingTheNextRunStillPlays) {
  // The file as the kill left it, which may or may not end inside a record; or cut inside its last
  // complete record, the tear a power loss leaves.
  struct KillCase {
    const char* name;
    bool tear;
  };
  const KillCase cases[] = {{"as killed", false}, {"torn last record", true}};
  constexpr std::uintmax_t kTear = 100;  // well inside a recorded frame's record
  std::size_t runsBefore = 0;
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Command("STARTRE");
    ASSERT_TRUE(WaitRecorded(runsBefore + 1, 5)) << server_.Output();
    server_.Signal(SIGKILL);
    ASSERT_EQ(server_.Wait(20000), -SIGKILL);
    const auto path = DayFilePath();
    ASSERT_TRUE(path);
    const DayFile killed = ReadDayFile(*path);
    ASSERT_TRUE(killed.fault.empty()) << killed.fault;
    if (c.tear) std::filesystem::resize_file(*path, killed.wholeBytes - kTear);
    const std::size_t kept = killed.records.size() - (c.tear ? 1 : 0);

    ASSERT_TRUE(server_.Restart());
    ASSERT_TRUE(WaitServing()) << server_.Output();
    Command("STARTRE");
    ASSERT_TRUE(WaitRecorded(runsBefore + 2, 5)) << server_.Output();
    Command("STOPREC");
    ASSERT_EQ(server_.Stop(), 0) << server_.Output();

    // Every record the kill left whole is there, then the whole next run to the end of the file.
    const DayFile file = ReadDayFile(*path);
    ASSERT_TRUE(file.fault.empty()) << file.fault;
    EXPECT_TRUE(file.whole);
    ASSERT_GT(file.records.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
      EXPECT_EQ(file.records[i].body, killed.records[i].body) << "record " << i;
    }
    const auto runs = Runs(file);
    ASSERT_EQ(runs.size(), runsBefore + 2);
    EXPECT_EQ(runs.back()[0], &file.records[kept]);
    EXPECT_GE(NextFrames(runs.back()), 5u);
    for (const auto& run : runs) EXPECT_EQ(run[0]->camera, 0);
    runsBefore = runs.size();
    std::printf("figures: %s: %zu records kept, %zu in all\n", c.name, kept, file.records.size());

    ASSERT_TRUE(server_.Restart());
    ASSERT_TRUE(WaitServing()) << server_.Output();
  }
}

}  // namespace
