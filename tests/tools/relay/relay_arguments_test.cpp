#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/relay/relay_arguments.h"

namespace {

using Args = std::vector<std::string>;

const Args kPorts = {"--server-stream-port", "7800", "--server-command-port", "7801",
                     "--phone-stream-port",  "7900", "--phone-command-port",  "7901"};

Args With(Args extra) {
  Args args = kPorts;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(RelayArguments, TakesThePortsAndFillsTheDefaults) {
  const RelayArguments parsed = ParseRelayArguments(kPorts);
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(parsed.options.serverStreamPort, 7800);
  EXPECT_EQ(parsed.options.serverCommandPort, 7801);
  EXPECT_EQ(parsed.options.phoneStreamPort, 7900);
  EXPECT_EQ(parsed.options.phoneCommandPort, 7901);
  EXPECT_EQ(parsed.options.address, 0x7F000001u);
  EXPECT_FALSE(parsed.options.serveConfiguration);
}

TEST(RelayArguments, TheConfigurationAddressesFollowFromEachOther) {
  const struct Case {
    Args extra;
    std::uint32_t primary;
    std::uint32_t secondary;
  } cases[] = {
      {{"--address", "127.0.0.5", "--config-port", "8080"}, 0x7F000005, 0x7F000005},
      {{"--config-port=0", "--primary=10.1.2.3"}, 0x0A010203, 0x0A010203},
      {{"--config-port", "8080", "--primary", "10.1.2.3", "--secondary", "10.1.2.4"}, 0x0A010203, 0x0A010204},
      {{"--address", "0.0.0.0", "--config-port", "8080", "--primary", "10.1.2.3"}, 0x0A010203, 0x0A010203},
  };
  for (const Case& c : cases) {
    const RelayArguments parsed = ParseRelayArguments(With(c.extra));
    ASSERT_EQ(parsed.error, "") << c.extra[1];
    EXPECT_TRUE(parsed.options.serveConfiguration);
    EXPECT_EQ(parsed.options.primary, c.primary);
    EXPECT_EQ(parsed.options.secondary, c.secondary);
  }
}

TEST(RelayArguments, ZeroPortsLetTheSystemChooseAndMayRepeat) {
  const RelayArguments parsed = ParseRelayArguments(
      {"--server-stream-port", "0", "--server-command-port", "0", "--phone-stream-port", "0",
       "--phone-command-port", "0", "--config-port", "0"});
  EXPECT_EQ(parsed.error, "");
}

TEST(RelayArguments, HelpNeedsNothingElse) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, With({"--help"})}) {
    const RelayArguments parsed = ParseRelayArguments(args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.help);
  }
}

TEST(RelayArguments, RefusesBadArgumentsSayingWhy) {
  const struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{}, "--server-stream-port is required"},
      {{"--server-stream-port", "1", "--server-command-port", "2", "--phone-stream-port", "3"},
       "--phone-command-port is required"},
      {With({"--verbose"}), "unknown option --verbose"},
      {With({"7000"}), "unexpected argument 7000"},
      {With({"--address"}), "--address needs a value"},
      {With({"--server-stream-port", "7802"}), "--server-stream-port is given twice"},
      {With({"--help=yes"}), "--help takes no value"},
      {With({"--address", "localhost"}), "--address: \"localhost\" is not an IPv4 address"},
      {With({"--address", "255.255.255.255"}), "--address: \"255.255.255.255\" is not an IPv4 address"},
      {With({"--address", "1.2.3"}), "--address: \"1.2.3\" is not an IPv4 address"},
      {With({"--config-port", "65536"}), "--config-port: \"65536\" is not a port (0 to 65535)"},
      {With({"--config-port", "-1"}), "--config-port: \"-1\" is not a port (0 to 65535)"},
      {With({"--config-port", "80x"}), "--config-port: \"80x\" is not a port (0 to 65535)"},
      {With({"--config-port", ""}), "--config-port: \"\" is not a port (0 to 65535)"},
      {With({"--config-port", "8080", "--secondary", "1.2.3.256"}),
       "--secondary: \"1.2.3.256\" is not an IPv4 address"},
      {With({"--primary", "10.0.0.1"}), "--primary needs --config-port"},
      {With({"--secondary", "10.0.0.1"}), "--secondary needs --config-port"},
      {With({"--address", "0.0.0.0", "--config-port", "8080"}),
       "the configuration needs relay addresses servers can reach: give --primary (and --secondary) "
       "when listening on 0.0.0.0"},
      {{"--server-stream-port", "1", "--server-command-port", "2", "--phone-stream-port", "1",
        "--phone-command-port", "3"},
       "--server-stream-port and --phone-stream-port are both 1"},
      {With({"--config-port", "7901"}), "--phone-command-port and --config-port are both 7901"},
  };
  for (const Case& c : cases) {
    const RelayArguments parsed = ParseRelayArguments(c.args);
    EXPECT_EQ(parsed.error, c.error);
  }
}

}  // namespace
