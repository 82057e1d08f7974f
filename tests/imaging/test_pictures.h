// Pictures for the imaging and capture tests: plain fills, and the recorded test frames of the
// shared data folder scaled to a size (tests skip when the folder is missing).
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/picture.h"

namespace testpictures {

// A picture whose every byte is `value`.
std::unique_ptr<imaging::Picture> Uniform(int width, int height, std::uint8_t value);
// A copy of a picture.
std::unique_ptr<imaging::Picture> Copy(const imaging::Picture& picture);

// The folder of the recorded frames 0001.jpg … 0400.jpg (768 × 576).
std::filesystem::path VtestFolder();
bool HaveVtest();
// Recorded frame `number` (1 … 400) scaled to width × height.
std::unique_ptr<imaging::Picture> VtestFrame(int number, int width, int height);

// Peak signal-to-noise ratio of b against a in dB, over all bytes (infinite when equal).
double Psnr(const imaging::Picture& a, const imaging::Picture& b);

}  // namespace testpictures

#define SKIP_WITHOUT_VTEST()                                                     \
  do {                                                                           \
    if (!::testpictures::HaveVtest())                                            \
      GTEST_SKIP() << "no test frames in " << ::testpictures::VtestFolder();     \
  } while (0)
