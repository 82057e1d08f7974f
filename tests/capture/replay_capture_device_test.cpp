#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "capture/no_video_frame.h"
#include "imaging/thumbnail.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/replay_capture_device.h"

namespace {

bool SamePicture(const imaging::Picture& a, const imaging::Picture& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Bits(), b.Bits(), a.ByteCount()) == 0;
}

std::vector<std::unique_ptr<imaging::Picture>> Flats(std::initializer_list<std::uint8_t> values) {
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  for (auto v : values) pictures.push_back(testpictures::Uniform(64, 48, v));
  return pictures;
}

TEST(ReplayCaptureDeviceTest, GivesNoVideoUntilRunAndAfterStopOrClose) {
  CReplayCaptureDevice camera(Flats({1, 2}));
  const auto noVideo = NoVideoFrame(64, 48);
  EXPECT_EQ(camera.m_state, 0);
  EXPECT_TRUE(SamePicture(*camera.GetFrame(64, 48), *noVideo));
  EXPECT_EQ(camera.Run(true), S_OK);
  EXPECT_EQ(camera.m_state, 2);
  EXPECT_EQ(camera.GetFrame(64, 48)->Bits()[0], 1);
  camera.Run(false);
  EXPECT_EQ(camera.m_state, 0);
  EXPECT_TRUE(SamePicture(*camera.GetFrame(64, 48), *noVideo));
  camera.Run(true);
  EXPECT_EQ(camera.GetFrame(64, 48)->Bits()[0], 2);
  camera.Close();
  EXPECT_EQ(camera.m_state, 0);
  camera.Run(true);
  EXPECT_TRUE(SamePicture(*camera.GetFrame(64, 48), *noVideo));  // nothing left to replay
  EXPECT_EQ(camera.PicturesGiven(), 2u);
}

TEST(ReplayCaptureDeviceTest, ReplaysInOrderFromTheStartAgainAfterTheLast) {
  CReplayCaptureDevice camera(Flats({10, 20, 30}));
  camera.Run(true);
  for (std::uint8_t expected : {10, 20, 30, 10, 20}) {
    const auto frame = camera.GetFrame(32, 24);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 32);
    EXPECT_EQ(frame->Height(), 24);
    EXPECT_EQ(frame->Bits()[0], expected);
  }
}

TEST(ReplayCaptureDeviceTest, ReplaysRecordedFilesScaled) {
  SKIP_WITHOUT_VTEST();
  auto camera = CReplayCaptureDevice::FromJpegFiles(
      {testpictures::VtestFolder() / "0005.jpg", testpictures::VtestFolder() / "0006.jpg"});
  ASSERT_TRUE(camera);
  camera->Run(true);
  EXPECT_TRUE(SamePicture(*camera->GetFrame(320, 240), *testpictures::VtestFrame(5, 320, 240)));
  EXPECT_TRUE(SamePicture(*camera->GetFrame(320, 240), *testpictures::VtestFrame(6, 320, 240)));
  EXPECT_FALSE(CReplayCaptureDevice::FromJpegFiles({testpictures::VtestFolder() / "missing.jpg"}));
}

TEST(ReplayCaptureDeviceTest, ServesSeveralThreadsAtOnce) {
  CReplayCaptureDevice camera(Flats({5, 6, 7}));
  camera.Run(true);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto frame = camera.GetFrame(40, 30);
        if (!frame || frame->Width() != 40 || frame->Bits()[0] < 5 || frame->Bits()[0] > 7) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(camera.PicturesGiven(), 200u);
}

}  // namespace
