#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/relay_configuration_update.h"
#include "tests/shell/config_page_server.h"
#include "tests/store/settings_samples.h"
#include "tests/support/virtual_clock.h"
#include "tools/relay/relay_service.h"

namespace {

using Reply = shelltest::ConfigPageServer::Reply;

constexpr std::uint32_t kHourMs = 3600u * 1000u;
constexpr std::uint32_t kDayMs = 24u * kHourMs;
const std::string kGoodLine = "10.0.0.1|192.168.1.2#7900:7901:Orvelo Router;";

// The update as a server start runs it: the owner's record, stored and saved by the callback,
// the configuration page a server of the test's own.
class RelayUpdate : public ::testing::Test {
 protected:
  void Update(const std::string& url) {
    UpdateRelayConfiguration(settings.LastUpdate, clock, url,
                             [this](const RelayConfiguration& c, std::int64_t now) {
                               StoreRelayConfiguration(c, now, settings);
                               ++saves;
                               saved = storetest::Describe(settings);
                             });
  }
  void Update() { Update(page.Url()); }

  // The settings as they were, or with the good line's values stored at the clock's time.
  std::string Unchanged() const { return storetest::Describe(before); }
  std::string Updated() const {
    ServerSettings s = before;
    s.ServerPort = 7900;
    s.ServerCmdPort = 7901;
    s.RouterPrimeIP = 0x0A000001;
    s.RouterSecondIP = 0xC0A80102;
    s.LastUpdate = clock.Now();
    return storetest::Describe(s);
  }

  mutable testsupport::VirtualClock clock;
  shelltest::ConfigPageServer page;
  // A record the user has set up: ports of their own, never updated since installation.
  ServerSettings settings = [] {
    ServerSettings s;
    s.ServerPort = 9000;
    s.ServerCmdPort = 9001;
    return s;
  }();
  const ServerSettings before = settings;
  int saves = 0;
  std::string saved;
};

// 30 days and 23 hours after an update nothing is fetched; at 31 days the page is fetched.
TEST_F(RelayUpdate, DueOnlyAfterThirtyWholeDays) {
  page.Serve(Reply::Page, kGoodLine + "\r\n");
  settings.LastUpdate = clock.Now();
  clock.AdvanceMs(30 * kDayMs + 23 * kHourMs);
  Update();
  EXPECT_TRUE(page.Requests().empty());
  EXPECT_EQ(saves, 0);
  clock.AdvanceMs(kHourMs);
  Update();
  EXPECT_EQ(page.Requests().size(), 1u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(settings.LastUpdate, clock.Now());
}

TEST(RelayUpdateDue, CountsWholeDaysAndNeverBackwards) {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t last = 1700000000;
  const struct {
    std::int64_t since;
    bool due;
  } cases[] = {
      {0, false}, {30 * kDay, false}, {31 * kDay - 1, false}, {31 * kDay, true},
      {400 * kDay, true}, {-1, false}, {-31 * kDay, false}, {-400 * kDay, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RelayUpdateDue(last, last + c.since), c.due) << c.since;
  EXPECT_TRUE(RelayUpdateDue(DefaultLastUpdate(), last));
}

// The first start after installation fetches, in direct and in relay mode alike, and a good
// line replaces the user's ports and the relay addresses; every setting is saved. The request
// names the page and the program.
TEST_F(RelayUpdate, FirstStartFetchesInBothModesAndTheLineReplacesThePorts) {
  page.Serve(Reply::Page, kGoodLine + "\r\n");
  for (int useRouter : {0, 1}) {
    SCOPED_TRACE(useRouter);
    settings = before;
    settings.UseRouter = useRouter;
    const int savesBefore = saves;
    Update();
    EXPECT_EQ(saves, savesBefore + 1);
    ServerSettings expected = before;
    expected.UseRouter = useRouter;
    StoreRelayConfiguration(*ParseRelayConfiguration(kGoodLine), clock.Now(), expected);
    EXPECT_EQ(saved, storetest::Describe(expected));
  }
  const auto requests = page.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /qrv/config/relay/std_45.html HTTP/1.", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: shell_test\r\n"), std::string::npos) << requests[0];
}

struct PageCase {
  const char* name;
  std::string page;
  bool updates;
  std::int32_t streamPort;  // when it updates
};
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

const PageCase kPages[] = {
    {"GoodLine", kGoodLine + "\r\n", true, 7900},
    {"GoodLineWithoutLineEnd", kGoodLine, true, 7900},
    {"WithoutSemicolon", "10.0.0.1|192.168.1.2#7900:7901:Orvelo Router\r\n", false, 0},
    {"WithoutSecondColon", "10.0.0.1|192.168.1.2#7900:7901;\r\n", false, 0},
    {"HashBeforeBar", "10.0.0.1#7900|192.168.1.2:7901:;\r\n", false, 0},
    {"LettersForAPort", "10.0.0.1|192.168.1.2#abc:7901:;\r\n", false, 0},
    {"Port70000", "10.0.0.1|192.168.1.2#70000:7901:;\r\n", false, 0},
    {"PortWithATail", "10.0.0.1|192.168.1.2#7800abc:7901:;\r\n", true, 7800},
    {"SecondLineIgnored", kGoodLine + "\n192.168.9.9|192.168.9.9#1:2:;\n", true, 7900},
    {"SecondLineIgnoredWhenTheFirstIsUnusable", "Orvelo Router\r\n" + kGoodLine + "\r\n", false, 0},
    {"EmptyPage", "", false, 0},
    {"ErrorPage", "<html><body>404 Not Found</body></html>\r\n", false, 0},
};

class RelayPage : public RelayUpdate, public ::testing::WithParamInterface<PageCase> {};

// Only a usable first line changes anything; otherwise nothing is stored or saved and the next
// start tries again.
TEST_P(RelayPage, OnlyAUsableFirstLineUpdates) {
  const PageCase& c = GetParam();
  page.Serve(Reply::Page, c.page);
  Update();
  ASSERT_EQ(page.Requests().size(), 1u);
  if (!c.updates) {
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(storetest::Describe(settings), Unchanged());
    return;
  }
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(settings.ServerPort, c.streamPort);
  EXPECT_EQ(settings.ServerCmdPort, 7901);
  EXPECT_EQ(settings.LastUpdate, clock.Now());
}

INSTANTIATE_TEST_SUITE_P(Pages, RelayPage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           return std::string(info.param.name);
                         });

// A page that never sends a line end is read up to 4096 bytes, and those are the line: a ";" as
// the last byte within the bound counts, one just past it does not.
TEST_F(RelayUpdate, AnEndlessPageIsCutAtTheBound) {
  const std::string start = "10.0.0.1|192.168.1.2#7900:7901:";
  for (const bool within : {false, true}) {
    SCOPED_TRACE(within);
    const std::size_t padding = kRelayConfigurationMaxBytes - start.size() - (within ? 1 : 0);
    page.Serve(Reply::Endless, start + std::string(padding, 'x') + ";");
    Update();
  }
  EXPECT_EQ(page.Requests().size(), 2u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved, Updated());
}

// A start whose fetch fails changes nothing; the next start fetches again and takes the line.
TEST_F(RelayUpdate, AFailedFetchThenAGoodOneChangesTheValuesOnTheSecondStartOnly) {
  page.Serve(Reply::Close);
  Update();
  EXPECT_EQ(page.Requests().size(), 1u);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(storetest::Describe(settings), Unchanged());

  page.Serve(Reply::Page, kGoodLine + "\r\n");
  Update();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved, Updated());
}

// A page that has moved is followed to its new place, up to five times.
TEST_F(RelayUpdate, FollowsUpToFiveRedirectsToTheLine) {
  shelltest::ConfigPageServer moved;
  moved.Serve(Reply::Page, kGoodLine + "\r\n");
  page.Serve(Reply::Redirect, moved.Url());
  Update();
  EXPECT_EQ(moved.Requests().size(), 1u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved, Updated());

  // A page that sends the update back to itself is given up after the fifth redirect.
  settings = before;
  page.Serve(Reply::Redirect, page.Url());
  Update();
  EXPECT_EQ(page.Requests().size(), 1u + 1u + 5u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
}

// Nothing listening: the start goes on at once with the settings as they were.
TEST_F(RelayUpdate, NoConfigurationServerChangesNothing) {
  std::string url;
  {
    shelltest::ConfigPageServer gone;
    url = gone.Url();
  }
  Update(url);
  Update("not a url");
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
}

struct SlowCase {
  const char* name;
  Reply reply;
  bool updates;
};
void PrintTo(const SlowCase& c, std::ostream* out) { *out << c.name; }

class SlowServer : public RelayUpdate, public ::testing::WithParamInterface<SlowCase> {};

// A server that takes the connection and never finishes its reply holds the start for the total
// bound at most; a first line that had ended before counts all the same.
TEST_P(SlowServer, CostsAtMostTheTimeBound) {
  const SlowCase& c = GetParam();
  page.Serve(c.reply, kGoodLine + "\r\n");
  const auto started = std::chrono::steady_clock::now();
  Update();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(page.Requests().size(), 1u);
  EXPECT_LT(took, std::chrono::milliseconds(kRelayConfigurationTotalMs + 3000));
  EXPECT_EQ(saves, c.updates ? 1 : 0);
  EXPECT_EQ(storetest::Describe(settings), c.updates ? Updated() : Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Replies, SlowServer,
                         ::testing::Values(SlowCase{"NeverAnswers", Reply::NoAnswer, false},
                                           SlowCase{"StopsAfterTheFirstLine", Reply::Unfinished, true}),
                         [](const ::testing::TestParamInfo<SlowCase>& info) {
                           return std::string(info.param.name);
                         });

// The relay service we ship serves a line this update takes: its server ports and the two
// addresses it was given.
TEST_F(RelayUpdate, TheShippedRelayServesALineTheUpdateTakes) {
  RelayOptions options;
  options.serveConfiguration = true;
  options.primary = 0x0A010203;
  options.secondary = 0x0A040506;
  RelayService relay(options, [](const std::string&) {});
  ASSERT_EQ(relay.Start(), "");
  const RelayPorts ports = relay.Ports();
  Update("http://127.0.0.1:" + std::to_string(ports.config) + "/qrv/config/relay/std_45.html");
  relay.Stop();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(settings.ServerPort, ports.serverStream);
  EXPECT_EQ(settings.ServerCmdPort, ports.serverCommand);
  EXPECT_EQ(settings.RouterPrimeIP, 0x0A010203u);
  EXPECT_EQ(settings.RouterSecondIP, 0x0A040506u);
}

}  // namespace
