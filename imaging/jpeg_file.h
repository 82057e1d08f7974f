// Pictures read from JPEG files.
#pragma once

#include <filesystem>
#include <memory>

#include "imaging/picture.h"

namespace imaging {

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxJpegFileBytes = 32u << 20;

// The picture of a JPEG file; none when the file cannot be read or is not a JPEG DecodeJpeg
// takes (at most Picture::kMaxDimension on a side, within the decode limits).
std::unique_ptr<Picture> LoadJpegFile(const std::filesystem::path& path);

}  // namespace imaging
