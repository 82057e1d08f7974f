// Files of the web viewer's folder that must never be seen half written: its keys, certificates
// and sessions.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace web {

// Writes `bytes` beside `path` with `mode` from the start, flushes them to the disk and renames
// them over `path`: a crash leaves the old file or the new one. False, and `path` untouched, when
// any step fails.
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace web
