#include "bench/imaging/scaler_bench.h"

#include <libyuv.h>
#include <libyuv/scale_rgb.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/imaging/recorded_frames.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"

namespace bench {

namespace {

using imaging::Picture;

constexpr int kFrames = 100;
constexpr int kSourceWidth = 768;
constexpr int kSourceHeight = 576;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
const std::string kPath = "768x576->320x240";

int Stride(const Picture& p) { return static_cast<int>(p.Stride()); }

// One way of scaling a BGR24 frame into a BGR24 picture of the target size.
using Scale = void (*)(const Picture& source, Picture& target, std::vector<std::uint8_t>& argbIn,
                       std::vector<std::uint8_t>& argbOut);

void OurAreaScaler(const Picture& source, Picture& target, std::vector<std::uint8_t>&,
                   std::vector<std::uint8_t>&) {
  imaging::ScaleInto(source, target);
}

// libyuv's 24-bit scale: it converts each row to ARGB, scales, and converts back.
void LibyuvRgbScale(const Picture& source, Picture& target, std::vector<std::uint8_t>&,
                    std::vector<std::uint8_t>&) {
  // libyuv's "RGB24" is B, G, R in memory: our BGR24.
  libyuv::RGBScale(source.Bits(), Stride(source), source.Width(), source.Height(), target.Bits(),
                   Stride(target), target.Width(), target.Height(), libyuv::kFilterBox);
}

// The whole picture to ARGB, the ARGB box scale, and back.
void LibyuvArgbWithConversions(const Picture& source, Picture& target, std::vector<std::uint8_t>& argbIn,
                               std::vector<std::uint8_t>& argbOut) {
  libyuv::RGB24ToARGB(source.Bits(), Stride(source), argbIn.data(), source.Width() * 4, source.Width(),
                      source.Height());
  libyuv::ARGBScale(argbIn.data(), source.Width() * 4, source.Width(), source.Height(), argbOut.data(),
                    target.Width() * 4, target.Width(), target.Height(), libyuv::kFilterBox);
  libyuv::ARGBToRGB24(argbOut.data(), target.Width() * 4, target.Bits(), Stride(target), target.Width(),
                      target.Height());
}

void Run(benchmark::State& state, Scale scale) {
  const auto& frames = RecordedFrames(kFrames);
  auto target = Picture::Create(kWidth, kHeight);
  auto ours = Picture::Create(kWidth, kHeight);
  std::vector<std::uint8_t> argbIn(std::size_t{kSourceWidth} * kSourceHeight * 4);
  std::vector<std::uint8_t> argbOut(std::size_t{kWidth} * kHeight * 4);
  std::size_t i = 0;
  for (auto _ : state) {
    scale(*frames[i], *target, argbIn, argbOut);
    benchmark::DoNotOptimize(target->Bits());
    i = (i + 1) % frames.size();
  }
  scale(*frames[0], *target, argbIn, argbOut);
  imaging::ScaleInto(*frames[0], *ours);
  state.counters["psnr_vs_ours_db"] = Psnr(*ours, *target);
}

// The ARGB box scale alone, as it would be if pictures were kept in ARGB.
void LibyuvArgbScaleOnly(benchmark::State& state) {
  const auto& frames = RecordedFrames(kFrames);
  std::vector<std::vector<std::uint8_t>> argb;
  for (const auto& frame : frames) {
    argb.emplace_back(std::size_t{kSourceWidth} * kSourceHeight * 4);
    libyuv::RGB24ToARGB(frame->Bits(), Stride(*frame), argb.back().data(), kSourceWidth * 4,
                        kSourceWidth, kSourceHeight);
  }
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kHeight * 4);
  std::size_t i = 0;
  for (auto _ : state) {
    libyuv::ARGBScale(argb[i].data(), kSourceWidth * 4, kSourceWidth, kSourceHeight, out.data(),
                      kWidth * 4, kWidth, kHeight, libyuv::kFilterBox);
    benchmark::DoNotOptimize(out.data());
    i = (i + 1) % argb.size();
  }
}

}  // namespace

void RegisterScalerBenchmarks(std::vector<Ratio>& ratios) {
  const std::string ours = "Scale/area/" + kPath;
  benchmark::RegisterBenchmark(ours.c_str(), Run, &OurAreaScaler);
  const struct {
    std::string name;
    Scale scale;
  } libyuv[] = {
      {"Scale/libyuv-RGBScale-box/" + kPath, &LibyuvRgbScale},
      {"Scale/libyuv-ARGB-box+conversions/" + kPath, &LibyuvArgbWithConversions},
  };
  for (const auto& way : libyuv) {
    benchmark::RegisterBenchmark(way.name.c_str(), Run, way.scale);
    // libyuv would replace ours at 1.10 or less.
    ratios.push_back({way.name, ours, 1.10});
  }
  const std::string argbOnly = "Scale/libyuv-ARGBScale-box-only/" + kPath;
  benchmark::RegisterBenchmark(argbOnly.c_str(), LibyuvArgbScaleOnly);
  ratios.push_back({argbOnly, ours, 1.10});
}

}  // namespace bench
