#include <gtest/gtest.h>

#include "link/frame_pace.h"

namespace {

TEST(FrameLag, WrapsModulo65535) {
  struct Case {
    std::uint32_t send, ack, lag;
  } cases[] = {{10, 2, 8}, {3, 65530, 8}, {0, 0, 0}, {0, 65534, 1}, {65534, 0, 65534}, {101, 0, 101}};
  for (const auto& c : cases) EXPECT_EQ(FrameLag(c.send, c.ack), c.lag) << c.send << "/" << c.ack;
  EXPECT_EQ(NextFrameNumber(65533), 65534u);
  EXPECT_EQ(NextFrameNumber(65534), 0u);
}

TEST(NextFrameInterval, AdaptsToTheLagOrFollowsThePhone) {
  struct Case {
    std::uint32_t interval, lag, rate;
    std::int32_t minimum;
    std::uint32_t next;
  } cases[] = {
      {100, 20, 0, 62, 112},    // 12 frames above 8 in flight add 12 ms
      {100, 0, 0, 62, 90},      // 8 missing frames: at most 10 % shorter
      {100, 6, 0, 62, 96},      // 2 missing frames: 4 %
      {65, 0, 0, 62, 62},       // never below the minimum
      {100, 8, 0, 62, 100},     // in balance
      {50, 8, 0, 62, 62},       // in balance, but raised to the minimum
      {333, 7, 0, 62, 326},     // 2 % of 333 truncated
      {100, 8, 5, 62, 200},     // the phone's rate
      {100, 18, 5, 62, 200},    // lag 8 + 10 still holds it
      {100, 19, 5, 62, 1500},
      {100, 30, 5, 62, 1500},
      {100, 0, 5, 62, 200},     // lag 8 - 8 is within -10
      {100, 8, 30, 62, 62},     // a phone's rate above the server's is held to its minimum
      {100, 8, 100000, 62, 62}, // 1000 / 100,000 would be no pause at all
      {100, 30, 100000, 62, 1500},
      {100, 8, 30, 20, 33},     // within the server's rate the phone's holds
      {100, 8, 100000, 0, 1},   // a minimum of 0 (a damaged store) still waits 1 ms
      {1, 0, 0, -5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextFrameInterval(c.interval, c.lag, c.rate, c.minimum), c.next)
        << c.interval << " lag " << c.lag << " rate " << c.rate;
  }
}

}  // namespace
