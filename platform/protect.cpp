#include "platform/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/paths.h"

namespace platform {

namespace {

using Key = std::array<std::uint8_t, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
  Key key{};
  ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly a key's worth of bytes; a file of any other size is not a key.
bool ReadKey(const std::string& path, Key& key) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::size_t got = 0;
  std::uint8_t extra = 0;
  bool ok = true;
  while (got < key.size()) {
    const ssize_t n = read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (ok) {
    ssize_t n;
    while ((n = read(fd, &extra, 1)) < 0 && errno == EINTR) {
    }
    ok = n == 0;
  }
  close(fd);
  return ok;
}

// Writes a fresh key to a private temporary file (0600 from its creation, whatever the umask)
// and links it into place, so the key file never exists half-written or readable by others.
// When another process got there first, its key wins and is the one read.
bool CreateKey(const std::string& folder, const std::string& path) {
  KeyGuard fresh;
  randombytes_buf(fresh.key.data(), fresh.key.size());
  std::string temp = folder + "/machine.key.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, fresh.key.data(), fresh.key.size()) &&
                       fsync(fd) == 0;
  close(fd);
  const bool linked = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  if (linked) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  return linked;
}

bool LoadMachineKey(Key& key, bool createWhenMissing) {
  if (sodium_init() < 0) return false;
  std::string folder;
  if (FAILED(EnsureSettingsFolder(folder))) return false;
  const std::string path = folder + "/machine.key";
  if (ReadKey(path, key)) return true;
  if (!createWhenMissing || access(path.c_str(), F_OK) == 0) return false;
  return CreateKey(folder, path) && ReadKey(path, key);
}

}  // namespace

std::string MachineKeyPath() {
  const std::string folder = SettingsFolder();
  return folder.empty() ? std::string() : folder + "/machine.key";
}

std::optional<std::vector<std::uint8_t>> Protect(std::string_view secret) {
  KeyGuard machine;
  if (!LoadMachineKey(machine.key, true)) return std::nullopt;
  std::vector<std::uint8_t> block(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                  secret.size());
  randombytes_buf(block.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(block.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                        block.data(), machine.key.data());
  return block;
}

std::optional<std::string> Unprotect(std::span<const std::uint8_t> block) {
  if (block.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  KeyGuard machine;
  if (!LoadMachineKey(machine.key, false)) return std::nullopt;
  const std::size_t sealed = block.size() - crypto_secretbox_NONCEBYTES;
  std::string secret(sealed - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 block.data() + crypto_secretbox_NONCEBYTES, sealed, block.data(),
                                 machine.key.data()) != 0) {
    return std::nullopt;
  }
  return secret;
}

}  // namespace platform
