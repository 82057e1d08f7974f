// Figures of the phone link over loopback, measured in one process with the link code, a
// thread playing the main window and phones built from the phone tool's protocol pieces:
//   1. camera picture taken to record at the phone, 320 × 240, one phone with no pause between
//      frames, against the camera picture and encode alone (the reference, same frames, run);
//   2. eight phones at once, one camera, at the fastest pace the settings allow: frames per
//      second each, server CPU per 1000 frames, and the lag sampled every second.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "bench/cpu_time.h"
#include "bench/imaging/recorded_frames.h"
#include "bench/link/bench_phone.h"
#include "bench/link/bench_phone_server.h"
#include "imaging/frame_encoder.h"
#include "tests/support/replay_capture_device.h"
#include "tools/phone/phone_report.h"

namespace {

using bench::Clock;
using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kWarmUpFrames = 100;
constexpr std::int32_t kFastestSettingMs = 62;  // the shortest interval the settings accept
constexpr int kPictures = 100;

struct Options {
  int latencyFrames = 2000;
  int phones = 8;
  int seconds = 60;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  const auto tenMinutes = [&](std::string_view arg) {
    if (arg != "--ten-minutes") return false;
    options.seconds = 600;
    return true;
  };
  return bench::ParseNumberOptions(argc, argv,
                                   {{"--latency-frames", &options.latencyFrames},
                                    {"--phones", &options.phones},
                                    {"--seconds", &options.seconds}},
                                   tenMinutes) &&
         options.phones <= kMaxLinks;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::unique_ptr<CCaptureDevice> ReplayCamera() {
  auto camera = std::make_unique<CReplayCaptureDevice>(bench::ScaledFrames(kWidth, kHeight, kPictures));
  camera->Run(true);
  return camera;
}

// A replay camera that notes when a streaming thread takes each of its pictures: where a frame's
// way to the phone begins.
class TimedCamera final : public CCaptureDevice {
 public:
  TimedCamera() {
    for (auto& picture : bench::ScaledFrames(kWidth, kHeight, kPictures)) pictures_.push_back(std::move(picture));
    m_frames->SetOnDemand([this](FrameStore& store) {
      std::lock_guard lock(mutex_);
      taken_.push_back(Clock::now());
      store.Publish(pictures_[next_]);
      next_ = (next_ + 1) % pictures_.size();
    });
  }
  ~TimedCamera() override { m_frames->SetOnDemand({}); }
  HRESULT Run(bool) override { return S_OK; }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override { return FrameFromStore(width, height); }
  void Close() override {}

  // When the oldest picture not yet matched with its record was taken.
  bool TakeTime(Clock::time_point& taken) {
    std::lock_guard lock(mutex_);
    if (taken_.empty()) return false;
    taken = taken_.front();
    taken_.pop_front();
    return true;
  }

 private:
  std::vector<std::shared_ptr<const imaging::Picture>> pictures_;
  std::size_t next_ = 0;
  std::mutex mutex_;
  std::deque<Clock::time_point> taken_;
};

phone::StreamParams Params() {
  phone::StreamParams params;  // 320 × 240, threshold 20 %, quality 80 %, step 4, one camera
  params.widthCode = kWidth / 8;
  params.heightCode = kHeight / 8;
  return params;
}

// What the main window's thread does for one frame, without the link: the camera's picture and
// its encoding, with the encoder set up as a phone stream's.
std::vector<double> ReferenceEncodeMs(int frames) {
  auto camera = ReplayCamera();
  auto encoder = std::make_unique<FrameEncoder>();
  encoder->m_width = kWidth;
  encoder->m_height = kHeight;
  encoder->m_byteCount = kWidth * kHeight * 3;
  encoder->m_quality = static_cast<std::int32_t>(0.80 * 85 * 0.95);
  encoder->m_threshold = 0.2;
  encoder->m_step = 4;
  std::vector<std::uint8_t> header(4096), body(131072);
  std::int32_t headerLength = 0, bodyLength = 0;
  std::uint8_t kind = 0;
  auto first = camera->GetFrame(kWidth, kHeight);
  encoder->EncodeStartFrame(*first, body, bodyLength, header, headerLength);
  std::vector<double> times;
  for (int i = 0; i < frames + kWarmUpFrames; ++i) {
    const auto start = Clock::now();
    auto picture = camera->GetFrame(kWidth, kHeight);
    encoder->EncodeNextFrame(*picture, body, bodyLength, kind);
    if (i >= kWarmUpFrames) times.push_back(Ms(Clock::now() - start));
  }
  return times;
}

bool MeasureLatency(int frames) {
  const auto reference = ReferenceEncodeMs(frames);
  // MaxFrameRate 0 takes the pause between frames away: what is left is the frame's way.
  bench::BenchPhoneServer server(1, 0);
  auto timed = std::make_unique<TimedCamera>();
  TimedCamera& camera = *timed;
  server.cameras.AddCamera(std::move(timed));
  server.StartServer();
  std::vector<double> latencies;
  std::mutex mutex;
  std::atomic<int> seen{0};
  bench::BenchPhone phone(bench::BenchPhoneServer::PhoneId(0), server.StreamPort(), server.CommandPort(), Params());
  bool referenceTaken = false;
  phone.Start([&](Clock::time_point arrived) {
    Clock::time_point taken;
    // The reference frame's picture went out before the first frame record.
    if (!referenceTaken) referenceTaken = camera.TakeTime(taken);
    if (!camera.TakeTime(taken)) return;
    if (seen++ < kWarmUpFrames) return;
    std::lock_guard lock(mutex);
    latencies.push_back(Ms(arrived - taken));
  });
  while (static_cast<int>(phone.Frames()) < frames + kWarmUpFrames && phone.Error().empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  phone.Stop();
  server.StopServer();
  if (!phone.Error().empty() && static_cast<int>(phone.Frames()) < frames + kWarmUpFrames) {
    std::fprintf(stderr, "e2e_bench: %s\n", phone.Error().c_str());
    return false;
  }
  std::lock_guard lock(mutex);
  const double p50 = phone::Percentile(latencies, 0.5);
  const double p99 = phone::Percentile(latencies, 0.99);
  const double r50 = phone::Percentile(reference, 0.5);
  const double r99 = phone::Percentile(reference, 0.99);
  std::printf("camera picture taken to record at the phone, %dx%d, %zu frames after %d of warm-up:\n", kWidth,
              kHeight, latencies.size(), kWarmUpFrames);
  std::printf("  p50 %.3f ms  p99 %.3f ms  (goal p50 <= 5 ms: %s)\n", p50, p99, p50 <= 5.0 ? "met" : "missed");
  std::printf("  reference, camera picture + EncodeNextFrame alone: p50 %.3f ms  p99 %.3f ms\n", r50, r99);
  std::printf("  ratio to the reference: p50 %.2f  p99 %.2f\n", p50 / r50, p99 / r99);
  std::printf("  decode failures at the phone: %llu\n", static_cast<unsigned long long>(phone.DecodeFailures()));
  return true;
}

bool MeasurePhones(int phones, int seconds) {
  const double cpuBefore = ProcessCpuSeconds();
  const double benchThreadBefore = ThreadCpuSeconds();
  bench::BenchPhoneServer server(phones, kFastestSettingMs);
  server.cameras.AddCamera(ReplayCamera());
  server.StartServer();
  std::vector<std::unique_ptr<bench::BenchPhone>> clients;
  for (int i = 0; i < phones; ++i) {
    clients.push_back(std::make_unique<bench::BenchPhone>(bench::BenchPhoneServer::PhoneId(i), server.StreamPort(),
                                                           server.CommandPort(), Params()));
    clients.back()->Start();
    // The listeners take one client at a time: the next phone connects once this one streams.
    for (int wait = 0; wait < 1000 && clients.back()->Frames() == 0 && clients.back()->Error().empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<std::uint64_t> framesBefore;
  for (auto& client : clients) framesBefore.push_back(client->Frames());
  const auto start = Clock::now();
  std::uint32_t maxLag = 0;
  std::uint32_t lastMinuteLag = 0;
  std::vector<std::uint32_t> lagByMinute;
  for (int second = 1; second <= seconds; ++second) {
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    for (int i = 0; i < server.m_linkCount; ++i) {
      const auto& link = server.m_links[static_cast<std::size_t>(i)];
      const std::uint32_t sent = link->pace.sendCounter;
      const std::uint32_t acked = link->pace.ackCounter;
      const std::uint32_t lag = acked > sent ? sent + 65535 - acked : sent - acked;
      maxLag = std::max(maxLag, lag);
      lastMinuteLag = std::max(lastMinuteLag, lag);
    }
    if (second % 60 == 0 || second == seconds) {
      lagByMinute.push_back(lastMinuteLag);
      lastMinuteLag = 0;
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<std::uint64_t> frames;
  for (std::size_t i = 0; i < clients.size(); ++i) frames.push_back(clients[i]->Frames() - framesBefore[i]);
  double phoneCpu = 0;
  std::uint64_t allFrames = 0;
  bool ok = true;
  std::uint64_t decodeFailures = 0;
  for (auto& client : clients) {
    client->Stop();
    allFrames += client->Frames();
    phoneCpu += client->CpuSeconds();
    decodeFailures += client->DecodeFailures();
    if (!client->Error().empty()) {
      std::fprintf(stderr, "e2e_bench: %s\n", client->Error().c_str());
      ok = false;
    }
  }
  server.StopServer();
  const double serverCpu = ProcessCpuSeconds() - cpuBefore - phoneCpu - (ThreadCpuSeconds() - benchThreadBefore);
  std::uint64_t total = 0;
  for (auto n : frames) total += n;
  std::printf("%d phones at once, one camera, %dx%d, MaxFrameRate %d ms, %.1f s:\n", phones, kWidth, kHeight,
              kFastestSettingMs, elapsed);
  std::printf("  frames per second each:");
  for (auto n : frames) std::printf(" %.2f", static_cast<double>(n) / elapsed);
  std::printf("\n  frames in the measured window: %llu, in all: %llu, decode failures at the phones: %llu\n",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(allFrames),
              static_cast<unsigned long long>(decodeFailures));
  std::printf("  server CPU: %.3f s in all, %.3f s per 1000 frames (phones' own CPU %.3f s left out)\n", serverCpu,
              allFrames > 0 ? serverCpu * 1000.0 / static_cast<double>(allFrames) : 0.0, phoneCpu);
  std::printf("  lag (records sent, not yet acknowledged), sampled each second: max %u; max per minute:", maxLag);
  for (auto lag : lagByMinute) std::printf(" %u", lag);
  std::printf("\n");
  return ok && decodeFailures == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: e2e_bench [--latency-frames N] [--phones N (1 to 8)] [--seconds S | --ten-minutes]\n");
    return 2;
  }
  if (bench::ScaledFrames(kWidth, kHeight, 1).empty()) {
    std::fprintf(stderr, "e2e_bench: no recorded frames in %s/vtest\n", ORVELO_TEST_DATA_DIR);
    return 1;
  }
  const bool latency = MeasureLatency(options.latencyFrames);
  const bool phones = MeasurePhones(options.phones, options.seconds);
  return latency && phones ? 0 : 1;
}
