// A recorder killed with SIGKILL while it records (a child process of the test), in every other
// trial with the file's tail then cut as a power loss would, and a new run on the same day: every whole record written before the kill is kept, only a torn last
// record is cut, and the file plays to the end of the new run. ORVELO_DVR_KILL_TRIALS sets the
// number of trials (a few by default; the figures of the closing note come from 100).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "dvr/dvr_player.h"
#include "dvr/dvr_recorder.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/wait_until.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::ParseDayFile;

int Trials() {
  const char* text = std::getenv("ORVELO_DVR_KILL_TRIALS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 3;
}

class KillTrials : public dvrtest::DvrTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::vector<std::unique_ptr<imaging::Picture>> pictures;
    for (int i = 1; i <= 40; ++i) pictures.push_back(testpictures::VtestFrame(i, 352, 288));
    auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
    camera->Run(true);
    owner.cameras.push_back(std::move(camera));
    owner.settings.RecordingCams.set(0);
  }

  // A child that records one tick after another until it is killed once the day file has
  // reached `bytes`.
  void RecordAndKill(std::uint64_t bytes) {
    const std::string path = TodayFile();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CDVRRecorder recorder(owner);
      if (!recorder.StartRecording(40)) _exit(2);
      for (;;) {
        clock.AdvanceMs(40);
        recorder.OnRecordTimer();
      }
    }
    const bool grew = testsupport::WaitUntil([&] {
      std::error_code ignored;
      return std::filesystem::file_size(path, ignored) >= bytes && !ignored;
    }, 30000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(grew);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
};

TEST_F(KillTrials, EveryWholeRecordSurvivesAndTheNextRunPlays) {
  std::mt19937 random(12);
  std::uniform_int_distribution<std::uint64_t> sizes(20000, 600000);
  int torn = 0;
  std::uint64_t cut = 0;
  const int trials = Trials();
  for (int trial = 0; trial < trials; ++trial) {
    std::filesystem::remove(TodayFile());
    RecordAndKill(sizes(random));
    // A kill ends a write whole; every other trial also loses a random tail, as a power cut
    // loses what the disk had not yet written.
    if (trial % 2 == 1) {
      const auto size = std::filesystem::file_size(TodayFile());
      std::filesystem::resize_file(TodayFile(), size - std::uniform_int_distribution<std::uint64_t>(1, 30000)(random));
    }
    const std::vector<std::uint8_t> killed = FileBytes(TodayFile());
    std::size_t rest = 0;
    const std::size_t whole = ParseDayFile(killed, &rest).size();
    const std::uint64_t kept = killed.size() - rest;

    CDVRRecorder recorder(owner);
    ASSERT_TRUE(recorder.StartRecording(40));
    for (int tick = 0; tick < 3; ++tick) recorder.OnRecordTimer();
    recorder.StopRecording();

    const std::vector<std::uint8_t> after = FileBytes(TodayFile());
    ASSERT_GE(after.size(), kept);
    // The whole records before the kill are there byte for byte, the new run right after them.
    ASSERT_TRUE(std::equal(killed.begin(), killed.begin() + static_cast<long>(kept), after.begin()));
    std::size_t afterRest = 1;
    const auto records = ParseDayFile(after, &afterRest);
    ASSERT_EQ(afterRest, 0u) << "trial " << trial;
    ASSERT_EQ(records.size(), whole + 4) << "trial " << trial;
    EXPECT_EQ(records[whole].type, 1);
    if (rest > 0) {
      ++torn;
      cut += rest;
    }

    // The player plays every record: one camera, so one tick each, then the end.
    CDVRPlayer player(owner);
    owner.choice = dvr::RecordingDateText(std::filesystem::path(TodayFile()).filename().string());
    ASSERT_TRUE(player.StartPlayback());
    owner.shown.clear();
    for (std::size_t i = 0; i < records.size(); ++i) player.OnPlayTimer();
    EXPECT_EQ(owner.shown.size(), records.size());
    const int ended = owner.ended;
    player.OnPlayTimer();
    EXPECT_EQ(owner.ended, ended + 1);
    player.StopPlayback();
  }
  EXPECT_TRUE(boxes.Shown().empty());
  std::printf("kill -9 trials: %d (every other one also losing a random tail), torn last "
              "records cut: %d (%llu bytes), every whole record kept and every next run read to "
              "its end\n",
              trials, torn, static_cast<unsigned long long>(cut));
}

}  // namespace
