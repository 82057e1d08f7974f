// Pictures orvelo-phone saved, read back for comparison, and a fresh folder to save them in.
#pragma once

#include <filesystem>
#include <memory>

#include "imaging/picture.h"
#include "tests/support/temp_folder.h"

namespace e2e {

// A binary PPM (P6, maxval 255) as a BGR picture; none when the file is not one.
std::unique_ptr<imaging::Picture> ReadPpm(const std::filesystem::path& path);

using TempFolder = testsupport::TempFolder;

}  // namespace e2e
