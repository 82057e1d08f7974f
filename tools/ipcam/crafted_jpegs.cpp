#include "tools/ipcam/crafted_jpegs.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace ipcam {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// encode that failed.
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1); }

// What one encode needs besides its rows: the size and kind of the picture and how it is coded.
struct EncodeSettings {
  int width;
  int height;
  int components;
  J_COLOR_SPACE input;
  J_COLOR_SPACE stored;
  int quality;
  bool progressiveArithmetic;
};

// Encodes the rows `row(y)` gives; false when libjpeg fails. Kept free of objects with
// destructors between setjmp and the jump.
bool Encode(const EncodeSettings& s, JSAMPROW (*row)(void* user, int y), void* user,
            unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info{};
  JumpingErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(s.width);
  info.image_height = static_cast<JDIMENSION>(s.height);
  info.input_components = s.components;
  info.in_color_space = s.input;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, s.stored);
  jpeg_set_quality(&info, s.quality, TRUE);
  if (s.progressiveArithmetic) {
    info.arith_code = TRUE;
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW next = row(user, static_cast<int>(info.next_scanline));
    jpeg_write_scanlines(&info, &next, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

std::string Encoded(const EncodeSettings& settings, JSAMPROW (*row)(void*, int), void* user) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = Encode(settings, row, user, &out, &size);
  std::string bytes = ok ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  std::free(out);
  return bytes;
}

// The source of a CMYK encode: a BGR picture, one row converted at a time.
struct CmykRows {
  const imaging::Picture* picture;
  std::vector<JSAMPLE> row;
};

// BGR to inverted CMYK: black is the brightest colour, each colour its share of it, so that
// colour = component × black / 255 gives the picture back.
JSAMPROW CmykRow(void* user, int y) {
  auto& rows = *static_cast<CmykRows*>(user);
  const imaging::Picture& p = *rows.picture;
  const std::uint8_t* bgr = p.Bits() + static_cast<std::size_t>(y) * p.Stride();
  JSAMPLE* out = rows.row.data();
  for (int x = 0; x < p.Width(); ++x, bgr += 3, out += 4) {
    const unsigned k = std::max({bgr[0], bgr[1], bgr[2]});
    const auto share = [k](unsigned c) { return static_cast<JSAMPLE>(k == 0 ? 255 : (c * 255 + k / 2) / k); };
    out[0] = share(bgr[2]);
    out[1] = share(bgr[1]);
    out[2] = share(bgr[0]);
    out[3] = static_cast<JSAMPLE>(k);
  }
  return rows.row.data();
}

}  // namespace

std::string GreyJpeg(int width, int height, GreyCoding coding) {
  if (width < 1 || height < 1) return {};
  std::vector<JSAMPLE> shade(static_cast<std::size_t>(width), 128);
  const bool progressive = coding == GreyCoding::kProgressiveArithmetic;
  return Encoded({width, height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 75, progressive},
                 [](void* user, int) { return static_cast<std::vector<JSAMPLE>*>(user)->data(); }, &shade);
}

std::string CmykJpeg(const imaging::Picture& picture, FourComponents stored, int quality) {
  CmykRows rows{&picture, std::vector<JSAMPLE>(static_cast<std::size_t>(picture.Width()) * 4)};
  const J_COLOR_SPACE space = stored == FourComponents::kYcck ? JCS_YCCK : JCS_CMYK;
  return Encoded({picture.Width(), picture.Height(), 4, JCS_CMYK, space, quality, false}, CmykRow, &rows);
}

}  // namespace ipcam
