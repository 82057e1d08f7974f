#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

// A temporary folder for one test, removed with what it holds.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelo-paths-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct RecordingFolderCase {
  const char* what;
  std::string (*executableFolder)(const std::string& root);
  bool inExecutableFolder;
};

TEST(Paths, TheFirstRunRecordsBesideTheExecutableOnlyWhereTheUserMayCreateTheFolder) {
  const RecordingFolderCase cases[] = {
      {"a writable folder (a build tree)", [](const std::string& root) { return root; }, true},
      {"a folder whose data folder exists",
       [](const std::string& root) {
         std::filesystem::create_directory(root + "/data");
         return root;
       },
       true},
      {"a path through a file",
       [](const std::string& root) {
         std::ofstream(root + "/file") << "x";
         return root + "/file";
       },
       false},
      {"a folder that does not exist", [](const std::string& root) { return root + "/gone/bin"; }, false},
  };
  const ScopedEnv data("XDG_DATA_HOME", "/srv/share");
  for (const auto& c : cases) {
    const TempFolder root;
    const std::string folder = c.executableFolder(root.Path());
    EXPECT_EQ(platform::FirstRunRecordingFolder(folder),
              c.inExecutableFolder ? folder + "/data/" : "/srv/share/orvelo/data/")
        << c.what;
  }
}

TEST(Paths, TheDataFolderFollowsXdgDataHomeOrFallsBackToHome) {
  const FolderCase cases[] = {
      {"absolute", "/srv/share", "/srv/share/orvelo/data/"},
      {"unset", std::nullopt, "/home/op/.local/share/orvelo/data/"},
      {"relative, which the convention ignores", "share", "/home/op/.local/share/orvelo/data/"},
  };
  const ScopedEnv home("HOME", "/home/op");
  for (const auto& c : cases) {
    const ScopedEnv data("XDG_DATA_HOME", c.configHome);
    EXPECT_EQ(platform::FirstRunRecordingFolder(""), c.expected) << c.what;
  }
}

// An installed program's folder is one the user cannot write to. The test runs as root, whom
// permission bits do not stop, so the folder is made read-only the way a system folder is to
// everyone: a read-only mount, in a mount namespace of a child process of its own.
TEST(Paths, TheFirstRunRecordsInTheDataFolderWhenTheExecutableFolderIsReadOnly) {
  const TempFolder root;
  const ScopedEnv data("XDG_DATA_HOME", "/srv/share");
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer[0]);
    std::string result = "skip";
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount(root.Path().c_str(), root.Path().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, root.Path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      result = platform::FirstRunRecordingFolder(root.Path());
    }
    const ssize_t written = ::write(answer[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (result == "skip") GTEST_SKIP() << "a mount namespace needs root (or CAP_SYS_ADMIN)";
  EXPECT_EQ(result, "/srv/share/orvelo/data/");
  // The same folder, writable outside the child's namespace, is the build-tree case.
  EXPECT_EQ(platform::FirstRunRecordingFolder(root.Path()), root.Path() + "/data/");
}

TEST(Paths, TheExecutableFolderHoldsThisProgram) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(folder + "/store_test", "/proc/self/exe"));
  EXPECT_EQ(platform::ExecutableName(), "store_test");
}

}  // namespace
