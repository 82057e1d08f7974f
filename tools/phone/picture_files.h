// Pictures the phone saves: binary PPM (P6) or JPEG.
#pragma once

#include <filesystem>
#include <string_view>

#include "imaging/picture.h"

namespace phone {

enum class PictureFormat { Ppm, Jpeg };

// "ppm" or "jpeg"/"jpg"; false for anything else.
bool ParsePictureFormat(std::string_view text, PictureFormat& format);
const char* FileExtension(PictureFormat format);

// False when the file cannot be written whole.
bool SavePicture(const imaging::Picture& picture, const std::filesystem::path& path, PictureFormat format);

}  // namespace phone
