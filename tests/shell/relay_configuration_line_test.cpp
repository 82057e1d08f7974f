#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/relay_configuration_line.h"

namespace {

struct LineCase {
  const char* name;
  std::string line;
  std::optional<RelayConfiguration> expected;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

RelayConfiguration Config(std::uint32_t primary, std::uint32_t secondary, std::int32_t stream,
                          std::int32_t command) {
  return {primary, secondary, stream, command};
}

const RelayConfiguration kGood = Config(0x0A000001, 0xC0A80102, 7800, 7801);

const LineCase kLines[] = {
    {"Whole", "10.0.0.1|192.168.1.2#7800:7801:Orvelo Router;", kGood},
    {"SemicolonInThePrimaryAddress", ";10.0.0.1|192.168.1.2#7800:7801:x", std::nullopt},
    {"SemicolonInTheCommandPort", "10.0.0.1|192.168.1.2#7800:7801;:x", kGood},
    {"ColonsInTheFreeText", "10.0.0.1|192.168.1.2#7800:7801:a:b:c;", kGood},
    {"NoSemicolon", "10.0.0.1|192.168.1.2#7800:7801:Orvelo Router", std::nullopt},
    {"NoSecondColon", "10.0.0.1|192.168.1.2#7800:7801;", std::nullopt},
    {"NoColon", "10.0.0.1|192.168.1.2#7800;", std::nullopt},
    {"NoHash", "10.0.0.1|192.168.1.2:7800:7801:;", std::nullopt},
    {"NoBar", "10.0.0.1#7800:7801:;", std::nullopt},
    {"HashBeforeBar", "10.0.0.1#7800|192.168.1.2:7801:;", std::nullopt},
    // The ports are searched after the "#": a colon before it does not count.
    {"ColonBeforeHash", "10.0.0.1|192.168.1.2:#7800:7801:;", std::nullopt},
    // Addresses are read as inet_aton reads them.
    {"ThreePartPrimary", "10.0.0|192.168.1.2#7800:7801:;", Config(0x0A000000, 0xC0A80102, 7800, 7801)},
    {"ShortAndOctalAddresses", "127.1|010.0.0.1#7800:7801:;", Config(0x7F000001, 0x08000001, 7800, 7801)},
    {"BadPrimary", "10.0.0.x|192.168.1.2#7800:7801:;", std::nullopt},
    {"BlankAfterAnAddress", "10.0.0.1 |192.168.1.2#7800:7801:;", std::nullopt},
    {"BadSecondary", "10.0.0.1|192.168.1.256#7800:7801:;", std::nullopt},
    {"BroadcastIsNoAddress", "10.0.0.1|255.255.255.255#7800:7801:;", std::nullopt},
    {"EmptyPrimary", "|192.168.1.2#7800:7801:;", std::nullopt},
    // Ports: the leading number of the field, and only 1 to 65535.
    {"PortWithATail", "10.0.0.1|192.168.1.2#7800abc:7801 x:;", kGood},
    {"PortAfterBlanksAndSign", "10.0.0.1|192.168.1.2# +7800:\t7801:;", kGood},
    {"LettersForAPort", "10.0.0.1|192.168.1.2#abc:7801:;", std::nullopt},
    {"EmptyPort", "10.0.0.1|192.168.1.2#7800::;", std::nullopt},
    {"PortZero", "10.0.0.1|192.168.1.2#0:7801:;", std::nullopt},
    {"Port70000", "10.0.0.1|192.168.1.2#7800:70000:;", std::nullopt},
    {"Port65536", "10.0.0.1|192.168.1.2#65536:7801:;", std::nullopt},
    {"NegativePort", "10.0.0.1|192.168.1.2#-7800:7801:;", std::nullopt},
    {"PortTooLongForAnyInteger", "10.0.0.1|192.168.1.2#7800:99999999999999999999999:;", std::nullopt},
    {"SamePortTwice", "10.0.0.1|192.168.1.2#7801:7801:;", std::nullopt},
    {"SamePortTwiceWrittenApart", "10.0.0.1|192.168.1.2# 7801x:+7801:;", std::nullopt},
    {"LowestAndHighestPorts", "10.0.0.1|192.168.1.2#1:65535:;",
     Config(0x0A000001, 0xC0A80102, 1, 65535)},
    {"Empty", "", std::nullopt},
};

class RelayConfigurationLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RelayConfigurationLine, IsParsedOrRejectedWhole) {
  const LineCase& c = GetParam();
  const std::optional<RelayConfiguration> parsed = ParseRelayConfiguration(c.line);
  ASSERT_EQ(parsed.has_value(), c.expected.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->primary, c.expected->primary);
  EXPECT_EQ(parsed->secondary, c.expected->secondary);
  EXPECT_EQ(parsed->streamPort, c.expected->streamPort);
  EXPECT_EQ(parsed->commandPort, c.expected->commandPort);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayConfigurationLine, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RelayConfigurationPage, OnlyTheTextBeforeTheFirstLineEndCounts) {
  EXPECT_EQ(FirstLine("a|b#1:2:;\r\nsecond"), "a|b#1:2:;");
  EXPECT_EQ(FirstLine("a|b#1:2:;\nsecond\n"), "a|b#1:2:;");
  EXPECT_EQ(FirstLine("a|b#1:2:;\rsecond"), "a|b#1:2:;");
  EXPECT_EQ(FirstLine("no line end"), "no line end");
  EXPECT_EQ(FirstLine("\n10.0.0.1|192.168.1.2#7800:7801:;"), "");
  EXPECT_EQ(FirstLine(""), "");
}

TEST(RelayConfigurationStore, ReplacesPortsAddressesAndTheUpdateTimeOnly) {
  ServerSettings s;
  s.ServerPassword = "kept";
  s.UseRouter = 0;
  StoreRelayConfiguration(kGood, 1234567890, s);
  EXPECT_EQ(s.ServerPort, 7800);
  EXPECT_EQ(s.ServerCmdPort, 7801);
  EXPECT_EQ(s.RouterPrimeIP, 0x0A000001u);
  EXPECT_EQ(s.RouterSecondIP, 0xC0A80102u);
  EXPECT_EQ(s.LastUpdate, 1234567890);
  EXPECT_EQ(s.ServerPassword, "kept");
  EXPECT_EQ(s.UseRouter, 0);
}

}  // namespace
