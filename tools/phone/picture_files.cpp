/*
 * Turns format names into an enum and its file extension, and writes a picture to disk as JPEG or
 * as binary PPM, replacing a file already at that path.
 */
#include "tools/phone/picture_files.h"

#include <fstream>
#include <string>
#include <vector>

#include "imaging/jpeg.h"

namespace phone {

namespace {

constexpr int kSavedJpegQuality = 90;

bool WriteFile(const std::filesystem::path& path, const std::string& head, const std::uint8_t* data,
               std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
  // Closing flushes what the stream still buffers, so a late write error, such as a full disk,
  // shows in the state returned below. A failed open sets the same state and turns the writes into
  // no-ops, so one check covers every step.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool ParsePictureFormat(std::string_view text, PictureFormat& format) {
  if (text == "ppm") {
    format = PictureFormat::Ppm;
  } else if (text == "jpeg" || text == "jpg") {
    format = PictureFormat::Jpeg;
  } else {
    return false;
  }
  return true;
}

const char* FileExtension(PictureFormat format) { return format == PictureFormat::Ppm ? "ppm" : "jpg"; }

bool SavePicture(const imaging::Picture& picture, const std::filesystem::path& path, PictureFormat format) {
  if (format == PictureFormat::Jpeg) {
    imaging::JpegCompressor compressor;
    const auto jpeg = compressor.Compress(picture, kSavedJpegQuality);
    // An empty result counts as a failed compression, and the target file is then neither created
    // nor truncated.
    return !jpeg.empty() && WriteFile(path, {}, jpeg.data(), jpeg.size());
  }
  // PPM holds red, green, blue; pictures hold blue, green, red.
  std::vector<std::uint8_t> rgb(picture.Bits(), picture.Bits() + picture.ByteCount());
  // Works on the copy, as the picture is const. Bytes 10 20 30 become 30 20 10.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  const std::string head = "P6\n" + std::to_string(picture.Width()) + " " +
                           std::to_string(picture.Height()) + "\n255\n";
  return WriteFile(path, head, rgb.data(), rgb.size());
}

}  // namespace phone
