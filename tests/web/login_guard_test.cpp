#include "web/login_guard.h"

#include <gtest/gtest.h>

#include "tests/support/virtual_clock.h"

namespace {

using web::LoginGuard;

struct GuardStep {
  char action;        // 'f' a failure, 's' a success, 'w' the clock moves on by `ms`
  std::uint32_t ms;   // for 'w'
  std::uint32_t wait; // WaitBefore afterwards
};

struct GuardCase {
  const char* name;
  std::vector<GuardStep> steps;
};

class LoginGuardSteps : public ::testing::TestWithParam<GuardCase> {};

// Each step, then the wait the address is told.
TEST_P(LoginGuardSteps, WaitFollowsTheFailures) {
  testsupport::VirtualClock clock;
  LoginGuard guard(clock);
  int index = 0;
  for (const GuardStep& step : GetParam().steps) {
    if (step.action == 'f') guard.Failed("10.0.0.1");
    if (step.action == 's') guard.Succeeded("10.0.0.1");
    if (step.action == 'w') clock.AdvanceMs(step.ms);
    EXPECT_EQ(guard.WaitBefore("10.0.0.1"), step.wait) << "step " << index;
    ++index;
  }
}

constexpr std::uint32_t k30 = 30'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginGuardSteps,
    ::testing::Values(
        GuardCase{"FourFailuresAreFree", {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}}},
        GuardCase{"FifthLocksThirtySeconds", {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, k30}}},
        GuardCase{"LockRunsDown",
                  {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, k30},
                   {'w', 10'000, 20'000}, {'w', 19'999, 1}, {'w', 1, 0}}},
        // Failures while locked out change nothing: they were not let through.
        GuardCase{"FailureWhileLockedIsNotCounted",
                  {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, k30},
                   {'w', 5'000, 25'000}, {'f', 0, 25'000}}},
        GuardCase{"EachFailureAfterALockDoubles",
                  {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, k30},
                   {'w', k30, 0}, {'f', 0, 60'000},
                   {'w', 60'000, 0}, {'f', 0, 120'000},
                   {'w', 120'000, 0}, {'f', 0, 240'000},
                   {'w', 240'000, 0}, {'f', 0, 480'000},
                   {'w', 480'000, 0}, {'f', 0, 900'000},   // capped at 15 minutes
                   {'w', 900'000, 0}, {'f', 0, 900'000}}},
        GuardCase{"SuccessForgets",
                  {{'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'s', 0, 0},
                   {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, 0}, {'f', 0, k30}}}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// One address's failures do not slow another's log-in.
TEST(LoginGuard, AddressesAreCountedApart) {
  testsupport::VirtualClock clock;
  LoginGuard guard(clock);
  for (int i = 0; i < 5; ++i) guard.Failed("10.0.0.1");
  EXPECT_EQ(guard.WaitBefore("10.0.0.1"), 30'000u);
  EXPECT_EQ(guard.WaitBefore("10.0.0.2"), 0u);
  guard.Failed("10.0.0.2");
  EXPECT_EQ(guard.WaitBefore("10.0.0.2"), 0u);
}

// A flood of addresses keeps the table bounded without lifting a lock-out that runs.
TEST(LoginGuard, FloodOfAddressesKeepsLocksInForce) {
  testsupport::VirtualClock clock;
  LoginGuard guard(clock);
  for (int i = 0; i < 5; ++i) guard.Failed("192.168.1.1");
  for (int i = 0; i < 10'000; ++i) guard.Failed("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  EXPECT_EQ(guard.WaitBefore("192.168.1.1"), 30'000u);
}

}  // namespace
