#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>

#include "link/password_throttle.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::WaitUntil;
using Result = std::optional<bool>;

class Throttled : public ::testing::Test {
 protected:
  // A check of a password that is `right` or not, on a thread of its own.
  std::future<Result> Start(const std::string& source, bool right, std::stop_token stop) {
    return std::async(std::launch::async, [this, source, right, stop] {
      return throttle.Check(
          source, clock, stop, [this] { return gone.load(); },
          [this, right] {
            ++checked;
            return right;
          });
    });
  }
  std::future<Result> Start(const std::string& source, bool right) { return Start(source, right, {}); }

  // The answer of a check that comes without the clock moving.
  Result WithoutAPause(std::future<Result>& check) {
    while (check.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the check waited";
      clock.AdvanceMs(PasswordThrottle::kLongestPauseMs);
    }
    return check.get();
  }
  Result AtOnce(const std::string& source, bool right) {
    std::future<Result> check = Start(source, right);
    return WithoutAPause(check);
  }

  // The pause the check whose turn it is waits, once it waits.
  std::optional<std::uint32_t> Pause() {
    if (!WaitUntil([&] { return clock.WakeTick().has_value(); })) return std::nullopt;
    return *clock.WakeTick() - clock.TickCount();
  }

  void GuessWrong(const std::string& source, int times) {
    for (int i = 0; i < times; ++i) ASSERT_EQ(AtOnce(source, false), false) << "wrong password " << i;
  }

  testsupport::VirtualClock clock;
  PasswordThrottle throttle;
  std::atomic<int> checked{0};
  std::atomic<bool> gone{false};  // the connections of the checks started
};

TEST_F(Throttled, AfterFiveWrongPasswordsEachCheckPausesLongerUpToThirtySeconds) {
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  int done = PasswordThrottle::kFreeWrongPasswords;
  for (const std::uint32_t pause : {1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u}) {
    std::future<Result> check = Start("10.0.0.1", false);
    ASSERT_EQ(Pause(), pause);
    EXPECT_EQ(checked, done);  // checked only once the pause is over
    clock.AdvanceMs(pause);
    EXPECT_EQ(check.get(), false);
    ++done;
  }
  // Another address guesses freely.
  EXPECT_EQ(AtOnce("10.0.0.2", false), false);
}

TEST_F(Throttled, ParallelChecksAreServedOneAtATimeAndARightPasswordClearsTheCount) {
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  std::future<Result> first = Start("10.0.0.1", false);
  ASSERT_EQ(Pause(), 1000u);
  std::future<Result> second = Start("10.0.0.1", false);
  ASSERT_TRUE(WaitUntil([&] { return throttle.Queued("10.0.0.1") == 2; }));
  std::future<Result> right = Start("10.0.0.1", true);
  ASSERT_TRUE(WaitUntil([&] { return throttle.Queued("10.0.0.1") == 3; }));

  clock.AdvanceMs(1000);
  EXPECT_EQ(first.get(), false);
  // The second waits its own pause only now, from the end of the first.
  ASSERT_EQ(Pause(), 2000u);
  EXPECT_EQ(checked, 6);
  clock.AdvanceMs(2000);
  EXPECT_EQ(second.get(), false);
  // The right password waits its turn and its pause like any other.
  ASSERT_EQ(Pause(), 4000u);
  EXPECT_EQ(checked, 7);
  clock.AdvanceMs(4000);
  EXPECT_EQ(right.get(), true);
  EXPECT_EQ(throttle.Queued("10.0.0.1"), 0u);
  // The count starts over.
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  std::future<Result> next = Start("10.0.0.1", false);
  EXPECT_EQ(Pause(), 1000u);
  clock.AdvanceMs(1000);
  EXPECT_EQ(next.get(), false);
}

TEST_F(Throttled, TenMinutesWithoutAWrongPasswordForgetTheCount) {
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  clock.AdvanceMs(PasswordThrottle::kForgetAfterMs - 1);
  std::future<Result> late = Start("10.0.0.1", false);
  ASSERT_EQ(Pause(), 1000u);  // a millisecond short of forgetting
  clock.AdvanceMs(1000);
  ASSERT_EQ(late.get(), false);
  clock.AdvanceMs(PasswordThrottle::kForgetAfterMs);
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  std::future<Result> again = Start("10.0.0.1", false);
  EXPECT_EQ(Pause(), 1000u);
  clock.AdvanceMs(1000);
  EXPECT_EQ(again.get(), false);
}

TEST_F(Throttled, AGivenUpCheckIsNotRunAndLeavesItsTurnToTheNext) {
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  std::stop_source pausing;
  std::stop_source queued;
  std::future<Result> first = Start("10.0.0.1", true, pausing.get_token());
  ASSERT_EQ(Pause(), 1000u);
  std::future<Result> second = Start("10.0.0.1", true, queued.get_token());
  std::future<Result> third = Start("10.0.0.1", false);
  ASSERT_TRUE(WaitUntil([&] { return throttle.Queued("10.0.0.1") == 3; }));
  // One given up in its pause, one while it waits for its turn.
  pausing.request_stop();
  queued.request_stop();
  EXPECT_EQ(first.get(), std::nullopt);
  EXPECT_EQ(second.get(), std::nullopt);
  // Neither was checked, so the count stands and the third pauses as the first would have.
  ASSERT_EQ(Pause(), 1000u);
  EXPECT_EQ(checked, 5);
  clock.AdvanceMs(1000);
  EXPECT_EQ(third.get(), false);
}

// Checks whose connections have gone are dropped unchecked: at their turn without a pause, or
// once their pause is over; the checks behind them wait their own pauses all the same.
TEST_F(Throttled, ChecksOfConnectionsThatHaveGoneTakeNoPauseFromTheNext) {
  GuessWrong("10.0.0.1", PasswordThrottle::kFreeWrongPasswords);
  std::future<Result> pausing = Start("10.0.0.1", false);
  ASSERT_EQ(Pause(), 1000u);
  std::future<Result> queued = Start("10.0.0.1", false);
  ASSERT_TRUE(WaitUntil([&] { return throttle.Queued("10.0.0.1") == 2; }));
  gone = true;
  clock.AdvanceMs(1000);
  EXPECT_EQ(pausing.get(), std::nullopt);
  EXPECT_EQ(WithoutAPause(queued), std::nullopt);
  EXPECT_EQ(checked, PasswordThrottle::kFreeWrongPasswords);
  gone = false;
  std::future<Result> next = Start("10.0.0.1", true);
  ASSERT_EQ(Pause(), 1000u);
  clock.AdvanceMs(1000);
  EXPECT_EQ(next.get(), true);
}

}  // namespace
