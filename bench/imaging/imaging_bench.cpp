// The frame codec and the camera path against bare libjpeg-turbo on the recorded frames, and
// our area scaler against libyuv's, in one run: the stream's bytes and picture quality first,
// then the table of ratios, each the median over interleaved rounds (--rounds=N, default 5).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/imaging/bare_jpeg.h"
#include "bench/imaging/ratio_reporter.h"
#include "bench/imaging/recorded_frames.h"
#include "bench/imaging/scaler_bench.h"
#include "imaging/frame_decoder.h"
#include "imaging/frame_encoder.h"
#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "tests/support/replay_capture_device.h"

namespace {

using imaging::Picture;

constexpr int kFrames = 100;
constexpr int kQuality = 80;

struct Size {
  int width, height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{176, 144}, {320, 240}, {352, 288}};

std::unique_ptr<FrameEncoder> MakeEncoder(Size size, double threshold) {
  auto encoder = std::make_unique<FrameEncoder>();
  encoder->m_width = size.width;
  encoder->m_height = size.height;
  encoder->m_byteCount = size.width * size.height * 3;
  encoder->m_quality = kQuality;
  encoder->m_threshold = threshold;
  encoder->m_step = 4;
  return encoder;
}

// A running camera replaying the recorded frames at their own size, 768 × 576.
std::unique_ptr<CReplayCaptureDevice> RecordedCamera() {
  std::vector<std::unique_ptr<Picture>> originals;
  for (const auto& frame : bench::RecordedFrames(kFrames)) {
    originals.push_back(imaging::Thumbnail(*frame, frame->Width(), frame->Height()));
  }
  auto camera = std::make_unique<CReplayCaptureDevice>(std::move(originals));
  camera->Run(true);
  return camera;
}

// Both loops copy the frame into a work picture first: the encoder changes its frame in place.
void BareEncode(benchmark::State& state, Size size) {
  const auto frames = bench::ScaledFrames(size.width, size.height, kFrames);
  auto work = Picture::Create(size.width, size.height);
  bench::BareJpeg bare(size.width, size.height);
  std::size_t i = 0;
  for (auto _ : state) {
    std::memcpy(work->Bits(), frames[i]->Bits(), work->ByteCount());
    benchmark::DoNotOptimize(bare.Encode(*work, kQuality));
    i = (i + 1) % frames.size();
  }
}

void EncodeNextFrame(benchmark::State& state, Size size, double threshold) {
  const auto frames = bench::ScaledFrames(size.width, size.height, kFrames);
  auto work = Picture::Create(size.width, size.height);
  auto encoder = MakeEncoder(size, threshold);
  std::vector<std::uint8_t> body(imaging::kMaxBodyBytes), header(imaging::kMaxHeaderBytes);
  std::int32_t bodyLength = 0, headerLength = 0;
  std::uint8_t kind = 0;
  std::memcpy(work->Bits(), frames[0]->Bits(), work->ByteCount());
  encoder->EncodeStartFrame(*work, body, bodyLength, header, headerLength);
  std::size_t i = 1;
  std::int64_t full = 0;
  for (auto _ : state) {
    std::memcpy(work->Bits(), frames[i]->Bits(), work->ByteCount());
    if (FAILED(encoder->EncodeNextFrame(*work, body, bodyLength, kind))) {
      state.SkipWithError("encode failed");
      break;
    }
    full += kind;
    i = (i + 1) % frames.size();
  }
  state.counters["full_frames"] =
      benchmark::Counter(static_cast<double>(full) / static_cast<double>(state.iterations()));
}

// A camera's picture at 768 × 576 scaled for a phone and encoded, the path of a frame request.
void GetFrameAndEncode(benchmark::State& state) {
  const Size size{320, 240};
  const auto replay = RecordedCamera();
  CReplayCaptureDevice& camera = *replay;
  auto encoder = MakeEncoder(size, 0.2);
  std::vector<std::uint8_t> body(imaging::kMaxBodyBytes), header(imaging::kMaxHeaderBytes);
  std::int32_t bodyLength = 0, headerLength = 0;
  std::uint8_t kind = 0;
  auto start = camera.GetFrame(size.width, size.height);
  encoder->EncodeStartFrame(*start, body, bodyLength, header, headerLength);
  for (auto _ : state) {
    auto frame = camera.GetFrame(size.width, size.height);
    if (!frame || FAILED(encoder->EncodeNextFrame(*frame, body, bodyLength, kind))) {
      state.SkipWithError("frame failed");
      break;
    }
  }
}

// What a streaming thread does for one frame of a 768 × 576 camera, for each of `phones` phones at
// 320 × 240: the camera's next picture, its shared copy at the phone's size (scaled once however
// many phones take it), copied into the link's work picture and encoded.
void StoreFrameAndEncode(benchmark::State& state, int phones) {
  const Size size{320, 240};
  const auto replay = RecordedCamera();
  CReplayCaptureDevice& camera = *replay;
  FrameStore& store = *camera.Frames();
  auto work = Picture::Create(size.width, size.height);
  std::vector<std::unique_ptr<FrameEncoder>> encoders;
  std::vector<std::uint8_t> body(imaging::kMaxBodyBytes), header(imaging::kMaxHeaderBytes);
  std::int32_t bodyLength = 0, headerLength = 0;
  std::uint8_t kind = 0;
  const auto take = [&](const FrameStore::Frame& frame) {
    const auto scaled = store.Scaled(frame, size.width, size.height);
    std::memcpy(work->Bits(), scaled->Bits(), work->ByteCount());
  };
  const FrameStore::Frame first = store.Take();
  for (int p = 0; p < phones; ++p) {
    encoders.push_back(MakeEncoder(size, 0.2));
    take(first);
    encoders.back()->EncodeStartFrame(*work, body, bodyLength, header, headerLength);
  }
  const std::uint64_t copiesBefore = store.ScaledCopiesMade();
  for (auto _ : state) {
    const FrameStore::Frame frame = store.Take();
    for (auto& encoder : encoders) {
      take(frame);
      if (FAILED(encoder->EncodeNextFrame(*work, body, bodyLength, kind))) {
        state.SkipWithError("encode failed");
        return;
      }
    }
  }
  state.counters["scales_per_picture"] = benchmark::Counter(
      static_cast<double>(store.ScaledCopiesMade() - copiesBefore), benchmark::Counter::kAvgIterations);
}

// Bare encodes of `count` pictures, as many as the phones of StoreFrameAndEncode make.
void BareEncodes(benchmark::State& state, Size size, int count) {
  const auto frames = bench::ScaledFrames(size.width, size.height, kFrames);
  auto work = Picture::Create(size.width, size.height);
  bench::BareJpeg bare(size.width, size.height);
  std::size_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < count; ++n) {
      std::memcpy(work->Bits(), frames[i]->Bits(), work->ByteCount());
      benchmark::DoNotOptimize(bare.Encode(*work, kQuality));
    }
    i = (i + 1) % frames.size();
  }
}

void GetFrameOnly(benchmark::State& state, Size size) {
  const auto replay = RecordedCamera();
  CReplayCaptureDevice& camera = *replay;
  for (auto _ : state) benchmark::DoNotOptimize(camera.GetFrame(size.width, size.height));
}

void DetectMotion(benchmark::State& state) {
  const auto camera = RecordedCamera();
  for (auto _ : state) benchmark::DoNotOptimize(camera->DetectMotion(176, 144, 76'032));
}

// The following frames of a stream, kept as the player would get them.
struct RecordedStream {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> startBody;
  std::vector<std::vector<std::uint8_t>> bodies;
  std::vector<std::uint8_t> kinds;
};

RecordedStream RecordStream(Size size, double threshold, int count) {
  RecordedStream stream;
  const auto frames = bench::ScaledFrames(size.width, size.height, count);
  auto encoder = MakeEncoder(size, threshold);
  std::vector<std::uint8_t> body(imaging::kMaxBodyBytes), header(imaging::kMaxHeaderBytes);
  std::int32_t bodyLength = 0, headerLength = 0;
  std::uint8_t kind = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto work = imaging::Thumbnail(*frames[i], size.width, size.height);
    if (i == 0) {
      encoder->EncodeStartFrame(*work, body, bodyLength, header, headerLength);
      stream.header.assign(header.begin(), header.begin() + headerLength);
      stream.startBody.assign(body.begin(), body.begin() + bodyLength);
      continue;
    }
    encoder->EncodeNextFrame(*work, body, bodyLength, kind);
    stream.bodies.emplace_back(body.begin(), body.begin() + bodyLength);
    stream.kinds.push_back(kind);
  }
  return stream;
}

void DecodeNextFrame(benchmark::State& state) {
  const Size size{320, 240};
  const auto stream = RecordStream(size, 0.2, kFrames);
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = size.width;
  decoder->m_height = size.height;
  decoder->m_byteCount = size.width * size.height * 3;
  decoder->DecodeStartFrame(stream.startBody, stream.header);
  std::size_t i = 0;
  for (auto _ : state) {
    auto picture = decoder->DecodeNextFrame(stream.bodies[i], stream.kinds[i]);
    if (!picture) {
      state.SkipWithError("decode failed");
      break;
    }
    i = (i + 1) % stream.bodies.size();
  }
}

void BareDecode(benchmark::State& state) {
  const Size size{320, 240};
  const auto stream = RecordStream(size, 0.2, kFrames);
  std::vector<std::vector<std::uint8_t>> jpegs;
  for (const auto& body : stream.bodies) {
    jpegs.push_back(stream.header);
    jpegs.back().insert(jpegs.back().end(), body.begin(), body.end());
  }
  auto into = Picture::Create(size.width, size.height);
  bench::BareJpeg bare(size.width, size.height);
  std::size_t i = 0;
  for (auto _ : state) {
    bare.Decode(jpegs[i], *into);
    i = (i + 1) % jpegs.size();
  }
}

// Not a timing: the bytes of every following frame of all recorded frames against plain JPEG
// bodies of the same frames, with the PSNR of what a phone decodes.
void StreamBytes(benchmark::State& state) {
  const Size size{320, 240};
  const int count = 400;
  for (auto _ : state) {
    const auto frames = bench::ScaledFrames(size.width, size.height, count);
    const auto stream = RecordStream(size, 0.2, count);
    auto decoder = std::make_unique<FrameDecoder>();
    decoder->m_width = size.width;
    decoder->m_height = size.height;
    decoder->m_byteCount = size.width * size.height * 3;
    decoder->DecodeStartFrame(stream.startBody, stream.header);
    imaging::JpegCompressor plain;
    double streamBytes = 0, streamPsnr = 0, plainBytes = 0, plainPsnr = 0, full = 0;
    for (std::size_t i = 0; i < stream.bodies.size(); ++i) {
      const Picture& original = *frames[i + 1];
      auto decoded = decoder->DecodeNextFrame(stream.bodies[i], stream.kinds[i]);
      streamBytes += double(stream.bodies[i].size());
      streamPsnr += bench::Psnr(original, *decoded);
      full += stream.kinds[i];
      const auto jpeg = plain.Compress(original, kQuality);
      plainBytes += double(jpeg.size() - stream.header.size());
      plainPsnr += bench::Psnr(original, *imaging::DecodeJpeg(jpeg));
    }
    const double n = double(stream.bodies.size());
    state.counters["stream_bytes"] = streamBytes / n;
    state.counters["stream_psnr_db"] = streamPsnr / n;
    state.counters["plain_bytes"] = plainBytes / n;
    state.counters["plain_psnr_db"] = plainPsnr / n;
    state.counters["bytes_ratio"] = streamBytes / plainBytes;
    state.counters["full_frames"] = full;
    state.counters["header_bytes"] = double(stream.header.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::RecordedFrames(kFrames).size() < kFrames) {
    std::fprintf(stderr, "The recorded frames are missing from %s/vtest\n", ORVELO_TEST_DATA_DIR);
    return 1;
  }
  std::vector<bench::Ratio> ratios;
  for (const Size size : kSizes) {
    const std::string name = size.Name();
    benchmark::RegisterBenchmark(("BareEncode/" + name).c_str(), BareEncode, size);
    benchmark::RegisterBenchmark(("EncodeNextFrame/" + name).c_str(), EncodeNextFrame, size, 0.2);
    benchmark::RegisterBenchmark(("EncodeNextFrame/full/" + name).c_str(), EncodeNextFrame, size, 0.0);
    ratios.push_back({"EncodeNextFrame/" + name, "BareEncode/" + name, 1.10});
    ratios.push_back({"EncodeNextFrame/full/" + name, "BareEncode/" + name, 1.10});
  }
  benchmark::RegisterBenchmark("GetFrameAndEncode/768x576->320x240", GetFrameAndEncode);
  ratios.push_back({"GetFrameAndEncode/768x576->320x240", "BareEncode/320x240", 2.0});
  // The streaming threads' own way to a frame, for one phone and for two sharing the scaled copy.
  benchmark::RegisterBenchmark("StoreFrameAndEncode/768x576->320x240", StoreFrameAndEncode, 1);
  ratios.push_back({"StoreFrameAndEncode/768x576->320x240", "BareEncode/320x240", 2.0});
  benchmark::RegisterBenchmark("StoreFrameAndEncode/two-phones/768x576->320x240", StoreFrameAndEncode, 2);
  benchmark::RegisterBenchmark("BareEncode/two/320x240", BareEncodes, Size{320, 240}, 2);
  ratios.push_back({"StoreFrameAndEncode/two-phones/768x576->320x240", "BareEncode/two/320x240", 2.0});
  benchmark::RegisterBenchmark("GetFrame/768x576->176x144", GetFrameOnly, Size{176, 144});
  benchmark::RegisterBenchmark("DetectMotion/176x144", DetectMotion);
  ratios.push_back({"DetectMotion/176x144", "GetFrame/768x576->176x144", 0});
  ratios.push_back({"DetectMotion/176x144", "BareEncode/176x144", 0});
  benchmark::RegisterBenchmark("BareDecode/320x240", BareDecode);
  benchmark::RegisterBenchmark("DecodeNextFrame/320x240", DecodeNextFrame);
  ratios.push_back({"DecodeNextFrame/320x240", "BareDecode/320x240", 0});
  bench::RegisterScalerBenchmarks(ratios);
  benchmark::RegisterBenchmark("StreamBytes/320x240", StreamBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

  const int rounds = bench::TakeRounds(argc, argv, 5);
  benchmark::Initialize(&argc, argv);
  bench::RunOnce("StreamBytes/320x240");
  bench::RunInterleavedRatios(ratios, rounds);
  benchmark::Shutdown();
  return 0;
}
