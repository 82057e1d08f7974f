// The pictures an orvelo-ipcam camera serves: the JPEG files of a folder, or a moving test scene
// drawn and encoded on demand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/jpeg.h"

namespace ipcam {

class PictureSource {
 public:
  // The folder's *.jpg and *.jpeg files in name order, read at once; none with `error` set when
  // the folder has none or one cannot be read. With `cmyk` each is decoded and sent as a CMYK
  // JPEG of the same picture.
  static std::unique_ptr<PictureSource> FromFolder(const std::filesystem::path& folder,
                                                   std::string& error, bool cmyk = false);
  // With `cmyk` the scene's pictures are CMYK JPEGs.
  static std::unique_ptr<PictureSource> TestScene(int width, int height, int quality, bool cmyk = false);

  // The JPEG of picture `index`; a folder's pictures loop. Any thread.
  std::shared_ptr<const std::string> Jpeg(std::uint64_t index);
  // Its name for the event lines: the file's name, or "scene#N".
  std::string Name(std::uint64_t index) const;

 private:
  PictureSource() = default;

  struct File {
    std::string name;
    std::shared_ptr<const std::string> bytes;
  };
  std::vector<File> files_;

  // The test scene, with the last picture encoded: every request of one frame gets the same.
  int quality_ = 0;
  bool cmyk_ = false;
  std::mutex sceneMutex_;
  std::unique_ptr<imaging::Picture> canvas_;
  imaging::JpegCompressor compressor_;
  std::uint64_t sceneIndex_ = 0;
  std::shared_ptr<const std::string> sceneJpeg_;
};

// Draws frame `index` of the test scene: a textured field with a bright square sliding across
// and a dark bar sliding back, so every frame differs from the one before.
void DrawTestScene(imaging::Picture& canvas, std::uint64_t index);

}  // namespace ipcam
