#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/support/loopback_client.h"

namespace {

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string output;  // a text the output must hold
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class PhoneUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(PhoneUsage, AnswersWithItsExitCode) {
  const UsageCase& c = GetParam();
  const auto run = e2e::RunPhone(c.arguments, 10000);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
}

const UsageCase kUsageCases[] = {
    {"Help", {"--help"}, 0, "Exit codes: 0 done"},
    {"NoId", {}, 2, "--id is required"},
    {"UnknownArgument", {"--id", "1", "--colour"}, 2, "unknown argument '--colour'"},
    {"MissingValue", {"--id", "1", "--frames"}, 2, "--frames needs a value"},
    {"NotANumber", {"--id", "1", "--frames", "ten"}, 2, "--frames takes a frame count"},
    {"PortOutOfRange", {"--id", "1", "--stream-port=70000"}, 2, "--stream-port takes a port"},
    {"SizeWithoutCodes", {"--id", "1", "--size", "300x100"}, 2, "--size takes a size"},
    {"CameraBeyondFive", {"--id", "1", "--cameras", "0,6"}, 2, "--cameras takes camera indexes"},
    {"UnknownCommand", {"--id", "1", "--command", "KPAL@2"}, 2, "--command takes NEXTCAM"},
    {"TwoBounds", {"--id", "1", "--frames", "5", "--seconds", "2"}, 2, "not both"},
    {"WakeWithoutStandby", {"--id", "1", "--wake-after-ms", "10"}, 2, "need --standby"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, PhoneUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Peers that are not a server, inside a network namespace of the test's own.
class PhoneFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
  }
};

TEST_F(PhoneFailures, NobodyListening) {
  const auto run = e2e::RunPhone({"--id", "1", "--command-port", "7901"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("cannot connect to 127.0.0.1:7901"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result=failed"), std::string::npos) << run.output;
}

TEST_F(PhoneFailures, HostThatDoesNotResolve) {
  const auto run = e2e::RunPhone({"--id", "1", "--host", "no-such-host.invalid"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("cannot resolve host 'no-such-host.invalid'"), std::string::npos) << run.output;
}

TEST_F(PhoneFailures, PeerThatNeverGreets) {
  testsupport::LoopbackListener silent;
  const std::uint16_t port = silent.Listen(0x7F000001u);
  ASSERT_NE(port, 0);
  const auto run = e2e::RunPhone({"--id", "1", "--command-port", std::to_string(port), "--timeout-ms", "300"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("no readiness reply on the command channel"), std::string::npos) << run.output;
}

}  // namespace
