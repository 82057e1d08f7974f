// Writes the program's icon as PNG files for the desktop's icon theme: one
// <folder>/<size>/orvelo-server.png per size asked for, each drawn at its size.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resources/drawn_bitmaps.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: orvelo-icon-render FOLDER SIZE...\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "orvelo-icon-render: bad size '%s'\n", argv[i]);
      return 2;
    }
    const resources::Bitmap icon = resources::DrawIconAt(size);
    // Bgra32 bytes in memory order are what Qt's ARGB32 holds on a little-endian machine.
    const QImage image(icon.pixels.data(), icon.width, icon.height, icon.width * 4, QImage::Format_ARGB32);
    const QString dir = folder + "/" + QString::number(size);
    if (!QDir().mkpath(dir) || !image.save(dir + "/orvelo-server.png", "PNG")) {
      std::fprintf(stderr, "orvelo-icon-render: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
