#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string DataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return data;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

// access() asks the kernel, so a read-only file system or a path through a file says no even
// to a user whom the permission bits would let in.
bool MayCreateOrWrite(const std::string& folder) {
  struct stat st{};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
  if (errno != ENOENT) return false;
  const std::size_t slash = folder.rfind('/');
  const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(parent.c_str(), W_OK | X_OK) == 0;
}

HRESULT MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return S_OK;
  if (errno != EEXIST) return HresultFromLastError();
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return HresultFromLastError();
  return S_ISDIR(st.st_mode) ? S_OK : HresultFromErrno(ENOTDIR);
}

}  // namespace

namespace {

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

std::string FirstRunRecordingFolder(const std::string& executableFolder) {
  if (!executableFolder.empty() && MayCreateOrWrite(executableFolder + "/data")) {
    return executableFolder + "/data/";
  }
  return DataFolder() + "/orvelo/data/";
}

std::string ExecutableName() {
  const std::string path = ExecutablePath();
  const std::string file = path.substr(path.rfind('/') + 1);
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string SettingsFolder() {
  const std::string config = ConfigFolder();
  return config.empty() ? std::string() : config + "/orvelo";
}

HRESULT EnsureSettingsFolder(std::string& folder) {
  const std::string config = ConfigFolder();
  if (config.empty()) return HresultFromErrno(ENOENT);
  folder = config + "/orvelo";
  const HRESULT hr = MakeFolder(config);
  if (FAILED(hr)) return hr;
  return MakeFolder(folder);
}

}  // namespace platform
