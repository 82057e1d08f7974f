#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace {

// Sets or clears an environment variable for one scope, restoring it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct FolderCase {
  const char* what;
  std::optional<std::string> configHome;
  const char* expected;
};

TEST(Paths, TheSettingsFolderFollowsXdgConfigHomeOrFallsBackToHome) {
  const FolderCase cases[] = {
      {"absolute", "/srv/conf", "/srv/conf/orvelo"},
      {"unset", std::nullopt, "/home/op/.config/orvelo"},
      {"empty", "", "/home/op/.config/orvelo"},
      {"relative, which the convention ignores", "conf", "/home/op/.config/orvelo"},
  };
  const ScopedEnv home("HOME", "/home/op");
  for (const auto& c : cases) {
    const ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(platform::SettingsFolder(), c.expected) << c.what;
  }
}

TEST(Paths, TheExecutableFolderHoldsThisProgram) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(folder + "/store_test", "/proc/self/exe"));
  EXPECT_EQ(platform::ExecutableName(), "store_test");
}

}  // namespace
