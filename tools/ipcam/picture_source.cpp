#include "tools/ipcam/picture_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "imaging/jpeg_file.h"
#include "tools/ipcam/crafted_jpegs.h"

namespace ipcam {

namespace {

// The quality of the CMYK copies of a folder's pictures.
constexpr int kCmykQuality = 90;

bool IsJpegName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".jpg" || ext == ".jpeg";
}

void Fill(imaging::Picture& canvas, int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g,
          std::uint8_t r) {
  const int x1 = std::min(canvas.Width(), x0 + w);
  const int y1 = std::min(canvas.Height(), y0 + h);
  for (int y = std::max(0, y0); y < y1; ++y) {
    std::uint8_t* row = canvas.Bits() + static_cast<std::size_t>(y) * canvas.Stride();
    for (int x = std::max(0, x0); x < x1; ++x) {
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

}  // namespace

void DrawTestScene(imaging::Picture& canvas, std::uint64_t index) {
  const int w = canvas.Width();
  const int h = canvas.Height();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = canvas.Bits() + static_cast<std::size_t>(y) * canvas.Stride();
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(64 + x * 128 / w);
      row[3 * x + 1] = static_cast<std::uint8_t>(48 + y * 160 / h);
      row[3 * x + 2] = static_cast<std::uint8_t>(96 + ((x / 8 + y / 8) % 2) * 48);
    }
  }
  const int side = std::max(4, h / 5);
  const int squareX = static_cast<int>((index * 8) % static_cast<std::uint64_t>(w + side)) - side;
  Fill(canvas, squareX, (h - side) / 2, side, side, 250, 250, 250);
  const int barX = w - 1 - static_cast<int>((index * 4) % static_cast<std::uint64_t>(w));
  Fill(canvas, barX, 0, std::max(2, w / 100), h, 20, 20, 20);
}

std::unique_ptr<PictureSource> PictureSource::FromFolder(const std::filesystem::path& folder,
                                                         std::string& error, bool cmyk) {
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsJpegName(it->path())) paths.push_back(it->path());
  }
  if (ec) {
    error = "cannot list " + folder.string() + ": " + ec.message();
    return nullptr;
  }
  if (paths.empty()) {
    error = "no .jpg or .jpeg files in " + folder.string();
    return nullptr;
  }
  std::sort(paths.begin(), paths.end(),
            [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  std::unique_ptr<PictureSource> source(new PictureSource());
  for (const auto& path : paths) {
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > imaging::kMaxJpegFileBytes) {
      error = "cannot read " + path.string() + (ec ? ": " + ec.message() : ": larger than 32 MB");
      return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
      error = "cannot read " + path.string();
      return nullptr;
    }
    if (cmyk) {
      const auto picture = imaging::DecodeJpeg(
          {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      if (picture) bytes = CmykJpeg(*picture, FourComponents::kCmyk, kCmykQuality);
      if (!picture || bytes.empty()) {
        error = "cannot make a CMYK picture of " + path.string();
        return nullptr;
      }
    }
    source->files_.push_back({path.filename().string(), std::make_shared<const std::string>(std::move(bytes))});
  }
  return source;
}

std::unique_ptr<PictureSource> PictureSource::TestScene(int width, int height, int quality, bool cmyk) {
  std::unique_ptr<PictureSource> source(new PictureSource());
  source->quality_ = quality;
  source->cmyk_ = cmyk;
  source->canvas_ = imaging::Picture::Create(width, height);
  if (!source->canvas_) return nullptr;
  return source;
}

std::shared_ptr<const std::string> PictureSource::Jpeg(std::uint64_t index) {
  if (!files_.empty()) return files_[index % files_.size()].bytes;
  std::lock_guard lock(sceneMutex_);
  if (!sceneJpeg_ || sceneIndex_ != index) {
    DrawTestScene(*canvas_, index);
    if (cmyk_) {
      sceneJpeg_ = std::make_shared<const std::string>(CmykJpeg(*canvas_, FourComponents::kCmyk, quality_));
    } else {
      const auto jpeg = compressor_.Compress(*canvas_, quality_);
      sceneJpeg_ = std::make_shared<const std::string>(jpeg.begin(), jpeg.end());
    }
    sceneIndex_ = index;
  }
  return sceneJpeg_;
}

std::string PictureSource::Name(std::uint64_t index) const {
  if (!files_.empty()) return files_[index % files_.size()].name;
  return "scene#" + std::to_string(index);
}

}  // namespace ipcam
