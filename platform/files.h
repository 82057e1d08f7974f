// Files of a folder: listing by name ending, creation time, deletion, folder creation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileEntry {
  std::string name;          // the file name alone
  std::uint64_t size = 0;
  std::int64_t created = 0;  // seconds since the epoch (see CreationTime)
};

// The regular files directly in `folder` whose names end in `suffix` ("*LOCAL.dat" becomes
// "LOCAL.dat"), in the order the directory listing gives them; empty when the folder is missing.
// A link is not followed, so a link to a regular file is not listed.
std::vector<FileEntry> ListFiles(const std::string& folder, const std::string& suffix);

// The file's birth time where the file system keeps one, otherwise its change time; -1 when
// the file cannot be examined.
std::int64_t CreationTime(const std::string& path);

// 0, or the errno of the failure.
int DeleteFile(const std::string& path);
// Creates the folder and every missing folder above it, each with mode 0755 (less the umask);
// 0 when the folder exists afterwards, or the errno of the failure.
int CreateFolders(const std::string& path);

}  // namespace platform
