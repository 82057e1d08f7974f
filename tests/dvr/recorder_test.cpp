#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "dvr/day_file.h"
#include "dvr/day_file_reader.h"
#include "dvr/dvr_recorder.h"
#include "imaging/frame_decoder.h"
#include "platform/files.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/fake_camera.h"
#include "tests/support/wait_until.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::Layout;
using dvrtest::ParseDayFile;

class RecorderTest : public dvrtest::DvrTest {
 protected:
  void SetUp() override { SKIP_WITHOUT_VTEST(); }
  // A recorder over the owner's cameras now, its timer wired to the window.
  std::unique_ptr<CDVRRecorder> MakeRecorder() {
    auto recorder = std::make_unique<CDVRRecorder>(owner);
    owner.window.onTimer = [r = recorder.get()](ui::UINT id) {
      if (id == resources::IDT_RECORDER) r->OnRecordTimer();
    };
    return recorder;
  }
  std::string Recorded() { return Layout(ParseDayFile(FileBytes(TodayFile()))); }
  // One run of `ticks` ticks, 100 ms apart.
  void RecordRun(CDVRRecorder& recorder, int ticks) {
    ASSERT_TRUE(recorder.StartRecording(100));
    Advance(100 * static_cast<std::uint32_t>(ticks));
    recorder.StopRecording();
  }
};

// No bit set: the file is created, the timer runs, the ticks write nothing.
TEST_F(RecorderTest, NoCameraEnabledCreatesTheFileAndWritesNothing) {
  owner.AddVtestCameras(2, 1, 3);
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(40));
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 40u);
  Advance(400);
  EXPECT_TRUE(std::filesystem::exists(TodayFile()));
  EXPECT_EQ(std::filesystem::file_size(TodayFile()), 0u);
  EXPECT_TRUE(owner.framesAsked.empty());
  recorder->StopRecording();
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 0u);
}

// Bits for cameras that do not exist are ignored; a camera the table lost is never asked.
TEST_F(RecorderTest, OnlyCamerasBelowTheCountAreRecorded) {
  owner.AddVtestCameras(2, 1, 3);
  owner.settings.RecordingCams.set();
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(100));
  EXPECT_EQ(owner.lamps, (std::map<int, char>{{0, 'R'}, {1, 'R'}}));
  Advance(200);
  EXPECT_EQ(Recorded(), "S0 S1 N0 N1 N0 N1");
  owner.cameraCountOverride = 1;
  owner.framesAsked.clear();
  Advance(100);
  EXPECT_EQ(owner.framesAsked, std::vector<int>{0});
  EXPECT_EQ(Recorded(), "S0 S1 N0 N1 N0 N1 N0");
  recorder->StopRecording();
  EXPECT_EQ(owner.lamps, (std::map<int, char>{{0, '-'}, {1, '-'}}));
}

// The table as it is at each start and tick: cameras that came after the recorder was made
// are recorded, and one that comes in the middle of a run begins its stream at its first tick.
TEST_F(RecorderTest, CamerasAddedAfterTheRecorderWasMadeAreRecorded) {
  auto recorder = MakeRecorder();  // no camera yet, as on a first run
  owner.settings.RecordingCams.set(0).set(1);
  owner.AddVtestCameras(1, 1, 3);
  ASSERT_TRUE(recorder->StartRecording(100));
  EXPECT_EQ(owner.lamps.at(0), 'R');
  Advance(100);
  EXPECT_EQ(Recorded(), "S0 N0");
  owner.AddVtestCameras(1, 20, 3);
  Advance(200);
  EXPECT_EQ(Recorded(), "S0 N0 N0 S1 N0 N1");
  recorder->StopRecording();
  EXPECT_EQ(owner.lamps.at(1), '-');
}

// Cameras 0 and 2: per tick a record of camera 0 then one of camera 2; the frames are the
// codec's output, framed as the layout says, with the local time of writing.
TEST_F(RecorderTest, RecordsAreTheCodecsOutputWithTheTime) {
  owner.AddVtestCameras(3, 1, 3);
  owner.settings.RecordingCams.set(0).set(2);
  owner.settings.RecordingQuality = 80;
  clock.SetLocal({2026, 12, 21, 1, 10, 20, 30, 0});
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(1000));
  Advance(2000);
  recorder->StopRecording();
  const auto records = ParseDayFile(FileBytes(TodayFile()));
  ASSERT_EQ(Layout(records), "S0 S2 N0 N2 N0 N2");
  EXPECT_EQ(records[0].header[0], 0xFF);
  EXPECT_EQ(records[0].header[1], 0xD8);
  EXPECT_EQ(records[0].header.end()[-2], 0xFF);
  EXPECT_EQ(records[0].header.end()[-1], 0xDA);
  EXPECT_EQ(records[0].header, records[1].header);  // one size and quality, one header
  EXPECT_EQ(records[0].hour, 10);
  EXPECT_EQ(records[0].minute, 20);
  EXPECT_EQ(records[0].second, 30);
  EXPECT_EQ(records[5].second, 32);
  // The start frame decodes to the camera's picture at the recording size.
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = 352;
  decoder->m_height = 288;
  decoder->m_byteCount = 352 * 288 * 3;
  auto picture = decoder->DecodeStartFrame(records[0].body, records[0].header);
  ASSERT_TRUE(picture);
  EXPECT_GT(testpictures::Psnr(*testpictures::VtestFrame(1, 352, 288), *picture), 25.0);
  for (std::size_t i = 2; i < records.size(); i += 2) {
    EXPECT_TRUE(decoder->DecodeNextFrame(records[i].body, static_cast<std::uint8_t>(records[i].kind)));
  }
}

// A second start on the same day appends a new run with its own start records.
TEST_F(RecorderTest, TwoRunsOnOneDayMakeOneFileInOrder) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(100));
  Advance(200);
  recorder->StopRecording();
  ASSERT_TRUE(recorder->StartRecording(100));
  Advance(100);
  recorder->StopRecording();
  EXPECT_EQ(Recorded(), "S0 N0 N0 S0 N0");
}

// The first date check after midnight moves to the new day's file, which begins with start
// records; the new run keeps the period the run was started with.
TEST_F(RecorderTest, RollsOverAtMidnightKeepingThePeriod) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  clock.SetLocal({2026, 12, 21, 1, 23, 59, 50, 0});
  const std::string firstDay = TodayFile();
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(1000));
  Advance(59 * 1000);
  EXPECT_EQ(ParseDayFile(FileBytes(firstDay)).size(), 60u);  // 23:59:50 to 00:00:49
  Advance(1000);  // the 60th tick checks the date
  const std::string secondDay = TodayFile();
  ASSERT_NE(firstDay, secondDay);
  EXPECT_EQ(ParseDayFile(FileBytes(firstDay)).size(), 60u);
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(secondDay))), "S0 N0");
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 1000u);
  EXPECT_EQ(recorder->Period(), 1000);
  Advance(1000);
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(secondDay))), "S0 N0 N0");
  EXPECT_EQ(owner.failures, 0);
}

// QuotaDays 1: files created over a day before the start go, today's stays; the name's date
// plays no part. Creation times are the files' own, so the clock is put a day after them.
TEST_F(RecorderTest, QuotaDeletesFilesCreatedBeforeTheCutoff) {
  const std::string old = folder.Folder() + "12212026LOCAL.dat";
  const std::string other = folder.Folder() + "notes.txt";
  // Not a day file's name, only ending like one: the user's, not the recorder's.
  const std::string backup = folder.Folder() + "12212026-backupLOCAL.dat";
  std::ofstream(old) << "x";
  std::ofstream(other) << "x";
  std::ofstream(backup) << "x";
  const std::int64_t oldCreated = platform::CreationTime(old);
  ASSERT_GT(oldCreated, 0);
  const std::string recent = folder.Folder() + "01011999LOCAL.dat";
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::ofstream(recent) << "x";
    return platform::CreationTime(recent) > oldCreated ||
           (std::filesystem::remove(recent), false);
  }, 5000));
  clock.SetLocal(platform::ToLocalTime(oldCreated + 86400 + 1));
  owner.settings.QuotaEnabled = true;
  owner.settings.QuotaDays = 1;
  owner.settings.RecordingPath = folder.Folder();
  auto recorder = MakeRecorder();
  recorder->DeleteExpiredRecordings();
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(recent));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(backup));
  // Off: nothing is deleted, however old.
  owner.settings.QuotaEnabled = false;
  clock.SetLocal(platform::ToLocalTime(oldCreated + 86400 * 400));
  recorder->DeleteExpiredRecordings();
  EXPECT_TRUE(std::filesystem::exists(recent));
}

// A folder that cannot hold the file (here a path through a plain file, which stops root as
// well as anyone) fails the start with the path in the message; once it can, a start works.
TEST_F(RecorderTest, FailedStartThenAStartThatSucceeds) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  const std::string blocked = folder.Folder() + "rec";
  std::ofstream(blocked) << "x";
  owner.settings.RecordingPath = blocked + "/";
  auto recorder = MakeRecorder();
  EXPECT_FALSE(recorder->StartRecording(100));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "File error: " + dvr::RecordingFilePath(blocked + "/", clock.Local()));
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 0u);
  std::filesystem::remove(blocked);
  ASSERT_TRUE(recorder->StartRecording(100));  // creates the folder
  Advance(100);
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(dvr::RecordingFilePath(blocked + "/", clock.Local())))),
            "S0 N0");
}

// A file-size limit of the test's own stands for a full disk: the message once, the run over
// (the owner returns to idle), and every whole record before it still reads.
TEST_F(RecorderTest, WriteFailureEndsTheRunWithOneMessage) {
  owner.AddVtestCameras(2, 1, 5);
  owner.settings.RecordingCams.set(0).set(1);
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(40));
  const auto startSize = std::filesystem::file_size(TodayFile());
  {
    dvrtest::FileSizeLimit limit(startSize + 60000);
    Advance(40 * 50);
  }

  EXPECT_EQ(owner.failures, 1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + TodayFile());
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 0u);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(owner.lamps, (std::map<int, char>{{0, '-'}, {1, '-'}}));
  std::size_t rest = 1;
  const auto records = ParseDayFile(FileBytes(TodayFile()), &rest);
  EXPECT_EQ(rest, 0u);
  EXPECT_GT(records.size(), 2u);
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(TodayFile()));
  EXPECT_TRUE(reader.Walk([](const dvr::RecordInfo&) { return true; }).complete);
  // The next start works again.
  ASSERT_TRUE(recorder->StartRecording(40));
  recorder->StopRecording();
}

// A run cut inside its last record (as kill -9 leaves it): the next run cuts the file back
// first, so both runs read to their ends.
TEST_F(RecorderTest, NextRunCutsATornTailBack) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(100));
  Advance(300);
  recorder->StopRecording();
  const auto size = std::filesystem::file_size(TodayFile());
  std::filesystem::resize_file(TodayFile(), size - 7);
  ASSERT_TRUE(recorder->StartRecording(100));
  Advance(200);
  recorder->StopRecording();
  std::size_t rest = 1;
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(TodayFile()), &rest)), "S0 N0 N0 S0 N0 N0");
  EXPECT_EQ(rest, 0u);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Damage done to the record beginning at `at` of a day file's bytes.
struct DefectCase {
  const char* what;
  std::function<void(std::vector<std::uint8_t>& bytes, std::size_t at)> damage;
};

std::vector<std::uint8_t> Noise(std::size_t count) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

const DefectCase kDefects[] = {
    {"a camera byte out of range", [](auto& b, std::size_t at) { b[at] = 9; }},
    {"a body length beyond the limits", [](auto& b, std::size_t at) { b[at + 5] = 0x20; }},
    {"a body length too short, ending the record inside its body",
     [](auto& b, std::size_t at) { b[at + 4] = static_cast<std::uint8_t>(b[at + 4] - 1); }},
    {"a record short of bytes in its body",
     [](auto& b, std::size_t at) { b.erase(b.begin() + static_cast<long>(at + 40), b.begin() + static_cast<long>(at + 90)); }},
    {"noise between two records",
     [](auto& b, std::size_t at) { const auto n = Noise(777); b.insert(b.begin() + static_cast<long>(at), n.begin(), n.end()); }},
    {"zeros between two records",
     [](auto& b, std::size_t at) { b.insert(b.begin() + static_cast<long>(at), 4096, 0); }},
};

// A damaged record inside an early run, three whole runs after it, then a last record torn:
// the next start cuts the torn record alone. Every byte before it is still there, and the new
// run follows right after.
TEST_F(RecorderTest, RepairCutsOnlyTheTornLastRecordPastAnEarlierDefect) {
  owner.AddVtestCameras(1, 1, 12);
  owner.settings.RecordingCams.set(0);
  for (const DefectCase& c : kDefects) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(TodayFile());
    auto recorder = MakeRecorder();
    RecordRun(*recorder, 4);
    std::vector<std::uint8_t> bytes = FileBytes(TodayFile());
    const auto records = ParseDayFile(bytes);
    ASSERT_EQ(Layout(records), "S0 N0 N0 N0 N0");
    const std::size_t third = 13 + records[0].header.size() + records[0].body.size() + 10 + records[1].body.size();
    c.damage(bytes, third);
    WriteBytes(TodayFile(), bytes);
    const std::size_t damagedRun = bytes.size();
    std::uintmax_t lastRecordBegins = 0;
    for (int run = 0; run < 3; ++run) {
      ASSERT_TRUE(recorder->StartRecording(100));
      Advance(100);
      lastRecordBegins = std::filesystem::file_size(TodayFile());
      Advance(100);
      recorder->StopRecording();
    }
    std::filesystem::resize_file(TodayFile(), std::filesystem::file_size(TodayFile()) - 7);
    const std::vector<std::uint8_t> before = FileBytes(TodayFile());
    {
      // A reader from the start stops at the defect, inside the damaged run.
      dvr::DayFileReader reader;
      ASSERT_TRUE(reader.Open(TodayFile()));
      EXPECT_LT(reader.Walk([](const dvr::RecordInfo&) { return true; }).end, static_cast<std::int64_t>(damagedRun));
    }

    RecordRun(*recorder, 2);
    const std::vector<std::uint8_t> after = FileBytes(TodayFile());
    ASSERT_GT(after.size(), lastRecordBegins);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(lastRecordBegins), after.begin()));
    std::size_t rest = 1;
    EXPECT_EQ(Layout(ParseDayFile({after.begin() + static_cast<long>(lastRecordBegins), after.end()}, &rest)),
              "S0 N0 N0");
    EXPECT_EQ(rest, 0u);
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// The append-only attribute lets the file be opened for appending but not cut, as a repair
// that cannot truncate finds it (root included). The start is refused with its message rather
// than appending after a tear.
TEST_F(RecorderTest, RepairThatCannotCutRefusesTheStart) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  auto recorder = MakeRecorder();
  RecordRun(*recorder, 2);
  std::filesystem::resize_file(TodayFile(), std::filesystem::file_size(TodayFile()) - 7);
  const auto torn = FileBytes(TodayFile());
  const int fd = open(TodayFile().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const auto setFlags = [&](int value) { return ioctl(fd, FS_IOC_SETFLAGS, &value) == 0; };
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !setFlags(flags | FS_APPEND_FL)) {
    close(fd);
    GTEST_SKIP() << "the append-only attribute needs root (CAP_LINUX_IMMUTABLE) and a file system that keeps it";
  }
  const bool started = recorder->StartRecording(100);
  const auto kept = FileBytes(TodayFile());
  EXPECT_TRUE(setFlags(flags));
  close(fd);
  EXPECT_FALSE(started);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 0u);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + TodayFile());
  EXPECT_EQ(kept, torn);
  // Once the file can be cut again, a start repairs it and records.
  RecordRun(*recorder, 1);
  std::size_t rest = 1;
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(TodayFile()), &rest)), "S0 N0 S0 N0");
  EXPECT_EQ(rest, 0u);
}

// An installed program's first-run folder lies under folders nobody has made yet: a start
// makes every missing level, each with mode 0755.
TEST_F(RecorderTest, StartMakesTheMissingParentsOfTheFolder) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  const std::string home = folder.Folder() + "home";
  std::filesystem::create_directory(home);
  owner.settings.RecordingPath = home + "/.local/share/orvelo/data/";
  const mode_t savedMask = umask(022);
  auto recorder = MakeRecorder();
  const bool started = recorder->StartRecording(100);
  umask(savedMask);
  ASSERT_TRUE(started) << (boxes.Count() ? boxes.Shown()[0].text : "");
  Advance(100);
  recorder->StopRecording();
  const std::string path = dvr::RecordingFilePath(owner.settings.RecordingPath, clock.Local());
  EXPECT_EQ(recorder->FilePath(), path);
  EXPECT_EQ(Layout(ParseDayFile(FileBytes(path))), "S0 N0");
  for (const char* level : {"/.local", "/.local/share", "/.local/share/orvelo", "/.local/share/orvelo/data"}) {
    struct stat st {};
    ASSERT_EQ(stat((home + level).c_str(), &st), 0) << level;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << level;
  }
}

// Today's name taken by something other than a regular file: the start is refused with the
// file's message and touches nothing, a FIFO included (it must not wait there for a reader).
TEST_F(RecorderTest, TodaysNameThatIsNoRegularFileRefusesTheStart) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  const std::string other = folder.Folder() + "other.bin";
  struct NameCase {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const NameCase cases[] = {
      {"a link to another file", [&](const std::string& path) { std::filesystem::create_symlink(other, path); }},
      {"a link to nothing",
       [&](const std::string& path) { std::filesystem::create_symlink(folder.Folder() + "none.bin", path); }},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  auto recorder = MakeRecorder();
  const auto expectRefused = [&] {
    const std::size_t shown = boxes.Count();
    EXPECT_FALSE(recorder->StartRecording(100));
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(screen.TimerPeriod(owner.window, 11), 0u);
    ASSERT_EQ(boxes.Count(), shown + 1);
    EXPECT_EQ(boxes.Shown().back().text, "File error: " + TodayFile());
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(other, std::ios::trunc) << "another program's data";
    c.make(TodayFile());
    expectRefused();
    std::ifstream in(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another program's data");
    EXPECT_FALSE(std::filesystem::exists(folder.Folder() + "none.bin"));
    std::filesystem::remove(TodayFile());
  }
  dvrtest::FifoGuard fifo(TodayFile());
  ASSERT_TRUE(fifo.Made());
  expectRefused();
  EXPECT_FALSE(fifo.Finish()) << "the start waited in open()";
}

// A quality change mid-run needs the new quality's tables: the camera's stream begins again
// with a start record, so the file stays decodable.
TEST_F(RecorderTest, QualityChangeBeginsANewStream) {
  owner.AddVtestCameras(1, 1, 3);
  owner.settings.RecordingCams.set(0);
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(100));
  Advance(100);
  owner.settings.RecordingQuality = 40;
  Advance(200);
  recorder->StopRecording();
  const auto records = ParseDayFile(FileBytes(TodayFile()));
  EXPECT_EQ(Layout(records), "S0 N0 S0 N0");
  EXPECT_NE(records[0].header, records[2].header);
  EXPECT_TRUE(boxes.Shown().empty());
}

// IsCameraRecording: the window's flag, the camera's bit, and a camera that exists.
TEST_F(RecorderTest, IsCameraRecordingNeedsFlagBitAndCamera) {
  owner.AddVtestCameras(2, 1, 1);
  owner.settings.RecordingCams.set(1).set(4);
  auto recorder = MakeRecorder();
  EXPECT_FALSE(recorder->IsCameraRecording(1));
  owner.recordingActive = true;
  EXPECT_TRUE(recorder->IsCameraRecording(1));
  EXPECT_FALSE(recorder->IsCameraRecording(0));
  EXPECT_FALSE(recorder->IsCameraRecording(4));  // no such camera
  EXPECT_FALSE(recorder->IsCameraRecording(-1));
  EXPECT_FALSE(recorder->IsCameraRecording(255));
}

}  // namespace

namespace {

// A camera without a new picture for 10 s is left out of the ticks until it has one again, and
// so is one that is down (NO VIDEO); its stream goes on when it is back.
TEST_F(RecorderTest, ACameraWithoutALivePictureIsLeftOutUntilItIsBack) {
  owner.AddVtestCameras(1, 1, 3);
  // A new picture only when the test queues one.
  auto camera = std::make_unique<testsupport::FakeCamera>(std::vector<int>{testsupport::FakeCamera::kNoPicture}, clock);
  testsupport::FakeCamera& fake = *camera;
  owner.cameras.push_back(std::move(camera));
  owner.settings.RecordingCams.set(0).set(1);
  fake.Queue(testpictures::Uniform(352, 288, 90));
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(1000));
  std::string expected = "S0 S1";
  // Still live at its ninth second, stale at its tenth.
  Advance(FrameStore::kStaleAfterMs - 1000);
  for (int tick = 1; tick < 10; ++tick) expected += " N0 N1";
  Advance(1000);
  expected += " N0";
  EXPECT_EQ(Recorded(), expected);
  fake.Queue(testpictures::Uniform(352, 288, 140));
  Advance(1000);
  expected += " N0 N1";
  fake.Frames()->PublishNoVideo();
  Advance(1000);
  expected += " N0";
  fake.Queue(testpictures::Uniform(352, 288, 60));
  Advance(1000);
  expected += " N0 N1";
  recorder->StopRecording();
  const auto records = ParseDayFile(FileBytes(TodayFile()));
  EXPECT_EQ(Layout(records), expected);
  // The stream of camera 1 decodes across the gaps: the last record is the last picture.
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = 352;
  decoder->m_height = 288;
  decoder->m_byteCount = 352 * 288 * 3;
  std::unique_ptr<imaging::Picture> picture;
  for (const auto& record : records) {
    if (record.camera != 1) continue;
    picture = record.type == dvr::kStartRecord
                  ? decoder->DecodeStartFrame(record.body, record.header)
                  : decoder->DecodeNextFrame(record.body, static_cast<std::uint8_t>(record.kind));
    ASSERT_TRUE(picture);
  }
  EXPECT_GT(testpictures::Psnr(*testpictures::Uniform(352, 288, 60), *picture), 30.0);
}

// A failed encode is left out of the tick, with its message; a tick arriving while that
// message is open is skipped, so nothing is reported or written twice.
TEST_F(RecorderTest, FailedEncodesAreLeftOutAndTicksDoNotNest) {
  owner.AddMixedCamera("W");
  owner.settings.RecordingCams.set(0);
  // A quality the encoder refuses (the settings' own checks never let it in): every encode fails.
  owner.settings.RecordingQuality = 200;
  dvrtest::TickingBoxes ticking;
  auto recorder = MakeRecorder();
  ASSERT_TRUE(recorder->StartRecording(100));  // its timer starts after the first records
  ticking.tick = [&] { recorder->OnRecordTimer(); };
  Advance(200);
  recorder->StopRecording();
  const std::string converting = "Error converting frame.";
  const std::string failed = "RECORDER: Error encoding first frame; camera 0";
  EXPECT_EQ(ticking.texts,
            (std::vector<std::string>{converting, failed, converting, failed, converting, failed}));
  EXPECT_EQ(std::filesystem::file_size(TodayFile()), 0u);
}

}  // namespace
