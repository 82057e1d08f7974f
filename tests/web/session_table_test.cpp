#include "web/session_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "tests/support/temp_folder.h"
#include "tests/support/virtual_clock.h"

namespace {

using web::SessionTable;

class Sessions : public ::testing::Test {
 protected:
  std::string File() const { return (folder.Path() / "web-sessions").string(); }
  testsupport::TempFolder folder;
  testsupport::VirtualClock clock;
};

// A cookie is 256 random bits in hexadecimal, never the same twice, and valid only itself.
TEST_F(Sessions, CookieIsRandomAndNamesItsSessionOnly) {
  SessionTable table(File(), clock);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string cookie = table.Open("pw");
    ASSERT_EQ(cookie.size(), 64u);
    EXPECT_EQ(cookie.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(cookie).second);
    EXPECT_TRUE(table.Valid(cookie, "pw"));
  }
  const std::string cookie = *seen.begin();
  std::string altered = cookie;
  altered[10] = altered[10] == 'a' ? 'b' : 'a';
  for (const std::string& wrong : {altered, cookie.substr(0, 63), cookie + "0", std::string()}) {
    EXPECT_FALSE(table.Valid(wrong, "pw")) << wrong;
  }
}

// Thirty days to the second.
TEST_F(Sessions, LastThirtyDays) {
  SessionTable table(File(), clock);
  const std::string cookie = table.Open("pw");
  clock.AdvanceMs(static_cast<std::uint32_t>((SessionTable::kLifetimeSeconds - 1) * 1000));
  EXPECT_TRUE(table.Valid(cookie, "pw"));
  clock.AdvanceMs(1000);
  EXPECT_FALSE(table.Valid(cookie, "pw"));
  EXPECT_EQ(table.Count(), 0u);
}

// A new password ends every session, and going back to the old one revives none.
TEST_F(Sessions, PasswordChangeEndsEverySession) {
  SessionTable table(File(), clock);
  const std::string a = table.Open("old");
  const std::string b = table.Open("old");
  const std::uint64_t generation = table.Generation();
  EXPECT_FALSE(table.Valid(a, "new"));
  EXPECT_GT(table.Generation(), generation);
  EXPECT_FALSE(table.Valid(a, "old"));
  EXPECT_FALSE(table.Valid(b, "old"));
  const std::string c = table.Open("old");
  EXPECT_TRUE(table.Valid(c, "old"));
}

TEST_F(Sessions, CloseEndsOneAndCloseAllEveryOne) {
  SessionTable table(File(), clock);
  const std::string a = table.Open("pw");
  const std::string b = table.Open("pw");
  table.Close(a);
  EXPECT_FALSE(table.Valid(a, "pw"));
  EXPECT_TRUE(table.Valid(b, "pw"));
  table.CloseAll();
  EXPECT_FALSE(table.Valid(b, "pw"));
}

// Sessions outlive the server; the file holds no cookie, only digests, and only its owner may
// read it. A password change made while the server was down still ends them.
TEST_F(Sessions, KeptInAPrivateFileThatHoldsNoCookie) {
  std::string cookie;
  {
    SessionTable table(File(), clock);
    cookie = table.Open("pw");
  }
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(File());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(cookie), std::string::npos);
  EXPECT_EQ(text.find("pw"), std::string::npos);

  EXPECT_TRUE(SessionTable(File(), clock).Valid(cookie, "pw"));
  EXPECT_FALSE(SessionTable(File(), clock).Valid(cookie, "changed"));
  EXPECT_FALSE(SessionTable(File(), clock).Valid(cookie, "pw"));
}

// A damaged file is a table without sessions, not a failure.
TEST_F(Sessions, DamagedFileStartsEmpty) {
  for (const char* text : {"", "rubbish\n", "orvelo-web-sessions 1\nsalt zz\n",
                           "orvelo-web-sessions 1\nsalt 00\npassword 00\n"}) {
    std::ofstream(File()) << text;
    SessionTable table(File(), clock);
    EXPECT_EQ(table.Count(), 0u) << text;
    const std::string cookie = table.Open("pw");
    EXPECT_TRUE(table.Valid(cookie, "pw")) << text;
  }
}

// The table stays bounded: the oldest session goes first.
TEST_F(Sessions, OldestGoesWhenFull) {
  SessionTable table({}, clock);
  const std::string first = table.Open("pw");
  clock.AdvanceMs(1000);
  const std::string second = table.Open("pw");
  for (std::size_t i = 2; i < SessionTable::kMaxSessions; ++i) table.Open("pw");
  EXPECT_TRUE(table.Valid(first, "pw"));
  table.Open("pw");
  EXPECT_FALSE(table.Valid(first, "pw"));
  EXPECT_TRUE(table.Valid(second, "pw"));
  EXPECT_EQ(table.Count(), SessionTable::kMaxSessions);
}

}  // namespace
