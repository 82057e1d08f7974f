#include "core/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

class TimerThreadTest : public ::testing::Test {
 protected:
  // The thread waits for the tick count `due`.
  bool WaitsFor(std::uint32_t due) {
    return testsupport::WaitUntil([&] { return clock.WakeTick() == due; });
  }

  testsupport::VirtualClock clock;
  std::atomic<int> ticks{0};
  std::function<void()> onTick = [] {};
  TimerThread timer{clock, [this] {
                      ++ticks;
                      onTick();
                    }};
};

TEST_F(TimerThreadTest, TicksOncePerPeriodFromItsStart) {
  const std::uint32_t start = clock.TickCount();
  timer.Start(100);
  ASSERT_TRUE(WaitsFor(start + 100));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(clock.AdvanceWaiting(100));
    EXPECT_EQ(ticks, i);
  }
  EXPECT_EQ(timer.Period(), 100u);
}

TEST_F(TimerThreadTest, AStartWhileRunningBeginsThePeriodAnew) {
  const std::uint32_t start = clock.TickCount();
  timer.Start(100);
  ASSERT_TRUE(WaitsFor(start + 100));
  clock.AdvanceMs(60);
  timer.Start(100);
  ASSERT_TRUE(WaitsFor(start + 160));
  clock.AdvanceMs(60);  // past the first start's period, not the second's
  ASSERT_TRUE(WaitsFor(start + 160));
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(clock.AdvanceWaiting(40));
  EXPECT_EQ(ticks, 1);
}

// A tick may stop its own timer (a recorder that fails stops): nothing follows, and a Start
// later ticks again.
TEST_F(TimerThreadTest, ATickThatStopsItsTimerIsTheLast) {
  onTick = [this] { timer.Stop(); };
  timer.Start(50);
  ASSERT_TRUE(clock.AdvanceWaiting(50, [this] { return ticks == 1; }));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !clock.WakeTick(); }));
  EXPECT_EQ(timer.Period(), 0u);
  clock.AdvanceMs(500);
  EXPECT_EQ(ticks, 1);
  onTick = [] {};
  timer.Start(50);
  ASSERT_TRUE(clock.AdvanceWaiting(50));
  EXPECT_EQ(ticks, 2);
}

// Periods missed while a tick ran long are dropped, not made up at once.
TEST_F(TimerThreadTest, MissedPeriodsAreDropped) {
  const std::uint32_t start = clock.TickCount();
  timer.Start(100);
  ASSERT_TRUE(WaitsFor(start + 100));
  clock.AdvanceMs(350);
  ASSERT_TRUE(WaitsFor(start + 350 + 100));
  EXPECT_EQ(ticks, 1);
}

// The thread ends with the timer, also while it waits for a period that never comes.
TEST(TimerThread, EndsWhileWaiting) {
  testsupport::VirtualClock clock;
  std::atomic<int> ticks{0};
  {
    TimerThread timer(clock, [&] { ++ticks; });
    timer.Start(1000);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return clock.WakeTick().has_value(); }));
  }
  EXPECT_FALSE(clock.WakeTick());
  EXPECT_EQ(ticks, 0);
}

}  // namespace
