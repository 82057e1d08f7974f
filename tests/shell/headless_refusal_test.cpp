#include <gtest/gtest.h>

#include "shell/headless/headless_refusal.h"

namespace {

struct RefusalCase {
  const char* name;
  const char* password;
  bool unreadable;
  int access;  // AccessIMEI0
  const char* refusal;  // nullptr: runs
};

// A service start needs a server password it can use; who has access is the user's choice.
TEST(HeadlessStart, IsRefusedOnlyWithoutAUsableServerPassword) {
  const RefusalCase cases[] = {
      {"fresh store", "", false, 0, "No server password is set: run 'orvelo-server --setup' first."},
      {"phones but no password", "", false, 1, "No server password is set: run 'orvelo-server --setup' first."},
      {"unreadable password", "", true, 1,
       "The stored server password could not be read: run 'orvelo-server --setup' first."},
      {"password", "Kestrel 9", false, 1, nullptr},
      {"password, nobody with access", "Kestrel 9", false, 0, nullptr},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServerSettings settings;
    settings.ServerPassword = c.password;
    settings.ServerPasswordUnreadable = c.unreadable;
    settings.AccessIMEI[0] = c.access;
    const auto refusal = HeadlessStartRefusal(settings);
    if (c.refusal) {
      EXPECT_EQ(refusal, std::optional<std::string>(c.refusal));
    } else {
      EXPECT_FALSE(refusal) << *refusal;
    }
  }
}

}  // namespace
