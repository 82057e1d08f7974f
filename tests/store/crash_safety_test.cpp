// A save killed at any point leaves the store holding one whole record: the one before the save
// or the one it was writing. A child process saves two records in turn until it is SIGKILLed at
// a random moment; the parent then loads and compares. The kill moments are random, the verdict
// is not: every store must match one of the two records whatever moment the kill hit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "shell/settings_store.h"
#include "tests/store/settings_samples.h"
#include "tests/store/store_fixture.h"

namespace {

using storetest::Describe;

class CrashSafetyTest : public storetest::StoreTest {};

TEST_F(CrashSafetyTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewRecordWhole) {
  constexpr int kTrials = 100;
  const ServerSettings settings[2] = {storetest::SampleSettings(0), storetest::SampleSettings(1)};
  const IPCameraList cameras[2] = {storetest::SampleCameras(0, 3),
                                   storetest::SampleCameras(1, kMaxIPCameras)};
  const std::string whole[2] = {Describe(settings[0]) + Describe(cameras[0]),
                                Describe(settings[1]) + Describe(cameras[1])};
  ASSERT_TRUE(SaveSettings(settings[0], cameras[0]));

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Up to several saves, so the kills spread over every step of a save.
  std::uniform_int_distribution<int> delayUs(0, 20000);
  int torn = 0, midSave = 0, found[2] = {0, 0};
  for (int trial = 0; trial < kTrials; ++trial) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      const char started = 1;
      if (write(ready[1], &started, 1) != 1) _exit(2);
      for (int n = 1;; ++n) {
        if (!SaveSettings(settings[n % 2], cameras[n % 2])) _exit(3);
      }
    }
    close(ready[1]);
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;
    // A save in progress leaves its write-ahead log behind; a finished one removes it.
    if (std::filesystem::exists(StoreFile() + "-wal")) ++midSave;

    ServerSettings loaded;
    IPCameraList loadedCameras;
    ASSERT_TRUE(LoadSettings(loaded, loadedCameras, [](ServerSettings&) {
      ADD_FAILURE() << "a killed save left no ServerPort";
      return true;
    }));
    const std::string seen = Describe(loaded) + Describe(loadedCameras);
    if (seen == whole[0]) {
      ++found[0];
    } else if (seen == whole[1]) {
      ++found[1];
    } else {
      ++torn;
      ADD_FAILURE() << "trial " << trial << " (seed " << seed << ") loaded a mix: " << seen;
    }
  }
  std::printf("crash safety: %d trials, %d torn stores, %d kills during a save, %d/%d loads "
              "found the first/second record (seed %u)\n",
              kTrials, torn, midSave, found[0], found[1], seed);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
