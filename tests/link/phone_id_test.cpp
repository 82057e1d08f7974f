#include <gtest/gtest.h>

#include "link/phone_id.h"

namespace {

TEST(NormalisePhoneId, PadsSevenAndEightCharacterIds) {
  struct Case {
    const char* configured;
    const char* link;
  } cases[] = {
      {"1234567", "000012345670000"},
      {"1234567P", "000012345670000P"},
      {"123456789012345", "123456789012345"},
      {"", ""},
      {"P", "P"},
      {"123456", "123456"},
      {"123456789", "123456789"},
      {"12345678", "000012345670000P"},  // the eighth character is replaced by "0000P"
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisePhoneId(c.configured), c.link) << c.configured;
}

TEST(SamePhoneId, IgnoresDashesAndSpacesButNotCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"123456789012345", "123456789012345", true},
      {"12345-67890-12345", "123456789012345", true},
      {"123 456 789 012 345", "123456789012345", true},
      {" 1-2 3 ", "123", true},
      {"000012345670000p", "000012345670000P", false},
      {"12345678901234", "123456789012345", false},
      {"", "--  -", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SamePhoneId(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
