#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/protect.h"
#include "tests/store/store_fixture.h"

namespace {

namespace fs = std::filesystem;

class ProtectTest : public storetest::StoreTest {};

TEST_F(ProtectTest, BlocksOpenBackToTheSecret) {
  for (const std::string& secret : {std::string(), std::string("s3cret"), std::string(1023, 'x'),
                                   std::string("nul\0inside", 10)}) {
    const auto block = platform::Protect(secret);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 24 + 16 + secret.size());
    EXPECT_EQ(platform::Unprotect(*block), secret);
  }
  const auto first = platform::Protect("same");
  const auto second = platform::Protect("same");
  EXPECT_NE(*first, *second) << "every block has a fresh nonce";
}

TEST_F(ProtectTest, TheMachineKeyIsPrivateFromItsCreationWhateverTheUmask) {
  const mode_t previous = umask(0);
  const auto block = platform::Protect("x");
  umask(previous);
  ASSERT_TRUE(block);
  EXPECT_EQ(platform::MachineKeyPath(), Folder() + "/machine.key");
  struct stat st{};
  ASSERT_EQ(stat(platform::MachineKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Folder())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST_F(ProtectTest, BlocksThatDoNotOpenAreRefused) {
  const auto block = platform::Protect("hunter2");
  ASSERT_TRUE(block);
  auto altered = *block;
  altered.back() ^= 0x01;
  EXPECT_FALSE(platform::Unprotect(altered));
  auto nonce = *block;
  nonce.front() ^= 0x80;
  EXPECT_FALSE(platform::Unprotect(nonce));
  EXPECT_FALSE(platform::Unprotect(std::span(block->data(), 39)));

  // The same block on another machine: a different key file.
  fs::remove(platform::MachineKeyPath());
  ASSERT_TRUE(platform::Protect("other machine"));
  EXPECT_FALSE(platform::Unprotect(*block));
}

TEST_F(ProtectTest, AKeyFileOfTheWrongSizeIsNeitherUsedNorReplaced) {
  fs::create_directories(Folder());
  std::ofstream(platform::MachineKeyPath()) << "short";
  EXPECT_FALSE(platform::Protect("x"));
  EXPECT_EQ(storetest::FileBytes(platform::MachineKeyPath()), "short");
}

TEST_F(ProtectTest, ProcessesRacingToCreateTheKeyAgreeOnOne) {
  constexpr int kProcesses = 6;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      const auto block = platform::Protect("raced");
      const bool ok = block && block->size() == 45 &&
                      write(fds[1], block->data(), block->size()) == 45;
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(fds[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each block is written whole in one write to the pipe, far below its atomic size.
  std::vector<std::uint8_t> block(45);
  int opened = 0;
  while (read(fds[0], block.data(), block.size()) == 45) {
    EXPECT_EQ(platform::Unprotect(block), "raced");
    ++opened;
  }
  close(fds[0]);
  EXPECT_EQ(opened, kProcesses);
}

}  // namespace
