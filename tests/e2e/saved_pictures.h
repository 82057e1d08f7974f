// Pictures orvelo-phone saved, read back for comparison, and a fresh folder to save them in.
#pragma once

#include <filesystem>
#include <memory>

#include "imaging/picture.h"

namespace e2e {

// A binary PPM (P6, maxval 255) as a BGR picture; none when the file is not one.
std::unique_ptr<imaging::Picture> ReadPpm(const std::filesystem::path& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace e2e
