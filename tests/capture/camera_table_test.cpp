#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "capture/camera_table.h"
#include "capture/no_video_frame.h"
#include "tests/support/fake_camera.h"
#include "tests/support/wait_until.h"

namespace {

// A camera whose pictures are filled with its number, counted in `live` while it exists.
std::unique_ptr<testsupport::FakeCamera> CountedCamera(int number, std::atomic<int>& live) {
  auto camera = std::make_unique<testsupport::FakeCamera>(std::vector<int>{number});
  camera->CountLive(live);
  return camera;
}

TEST(CameraTableTest, HoldsUpToSixCamerasInOrder) {
  std::atomic<int> live{0};
  {
    CameraTable table;
    for (std::uint8_t i = 0; i < 6; ++i) {
      std::unique_ptr<CCaptureDevice> camera = CountedCamera(i + 1, live);
      EXPECT_TRUE(table.AddCamera(std::move(camera)));
      EXPECT_FALSE(camera);
    }
    std::unique_ptr<CCaptureDevice> seventh = CountedCamera(7, live);
    EXPECT_FALSE(table.AddCamera(std::move(seventh)));
    EXPECT_TRUE(seventh) << "a camera that did not fit stays with the caller";
    seventh.reset();
    EXPECT_EQ(table.m_cameraCount, 6);
    EXPECT_EQ(table.CameraCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(table.GetCameraFrame(i, 8, 8)->Bits()[0], i + 1);

    table.StopDevices();
    for (auto* camera : table.m_cameras) EXPECT_EQ(static_cast<testsupport::FakeCamera*>(camera)->counts->closes, 1);
    EXPECT_EQ(live, 6);
  }
  EXPECT_EQ(live, 0) << "the table deletes its cameras";
}

TEST(CameraTableTest, IndexWithoutACameraGivesNoVideo) {
  CameraTable table;
  const auto noVideo = NoVideoFrame(176, 144);
  for (int index : {0, 1, 5, 6, -1}) {
    const auto frame = table.GetCameraFrame(index, 176, 144);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::memcmp(frame->Bits(), noVideo->Bits(), noVideo->ByteCount()), 0);
  }
  bool called = false;
  EXPECT_FALSE(table.WithCamera(0, [&](CCaptureDevice&) { called = true; }));
  EXPECT_FALSE(called);
}

// Link threads take pictures while the main thread rebuilds the table again and again: no
// reader may ever reach a camera that was deleted.
TEST(CameraTableTest, ReadersNeverSeeADeletedCamera) {
  std::atomic<int> live{0};
  CameraTable table;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop) {
        const auto frame = table.GetCameraFrame(t % 2, 16, 16);
        if (!frame) ++bad;
        ++reads;
      }
    });
  }
  for (int round = 0; round < 300; ++round) {
    table.DeleteCameras();
    for (std::uint8_t i = 0; i < 2; ++i) {
      table.AddCamera(CountedCamera(i + 1, live));
    }
  }
  // Let the readers run on the last table too before stopping them.
  const int seen = reads.load();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return reads.load() >= seen + 100; }));
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  table.DeleteCameras();
  EXPECT_EQ(live, 0);
}

}  // namespace
