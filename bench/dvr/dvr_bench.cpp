// The DVR's figures: a seek to the end of a day-long file through the playback index against
// the pass over the whole file, the time the index takes to build, and the window thread's cost
// of one recorder tick against a bare encode of the same picture. The day file is made here
// from the replay camera: one recorded run of the test frames, its following frames repeated
// until the file holds a day at 1500 frames a minute (--dvr_hours=N for a shorter one). The
// run is recorded at quality 40 (--dvr_quality=Q) so that the day file, about 8 GB, stays in
// the page cache of a machine with 16 GB free: at the default quality it takes 25 GB, and then
// every pass over it is a pass over the disk. The bytes per frame at the default settings are
// measured on a run of their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/imaging/bare_jpeg.h"
#include "bench/imaging/ratio_reporter.h"
#include "bench/imaging/recorded_frames.h"
#include "dvr/day_file.h"
#include "dvr/day_file_reader.h"
#include "dvr/dvr_player.h"
#include "dvr/dvr_recorder.h"
#include "imaging/thumbnail.h"
#include "tests/support/replay_capture_device.h"

namespace {

constexpr int kFramesPerMinute = 1500;
constexpr int kPeriodMs = 60000 / kFramesPerMinute;
constexpr int kSegmentFrames = 400;

// Local time that moves one period per tick.
class TickClock final : public platform::Clock {
 public:
  std::uint32_t TickCount() override { return static_cast<std::uint32_t>(ms_); }
  std::int64_t Now() override { return start_ + ms_ / 1000; }
  platform::LocalTime Local() override { return platform::ToLocalTime(Now()); }
  void Tick() { ms_ += kPeriodMs; }

 private:
  std::int64_t start_ = platform::FromLocalTime({2026, 12, 21, 1, 0, 0, 0, 0});
  std::int64_t ms_ = 0;
};

// The owner of a recorder and a player without a window: timers are driven by hand.
class BenchOwner final : public dvr::DVRRecorderOwner, public dvr::DVRPlayerOwner {
 public:
  void StartTimer(ui::UINT, std::uint32_t) override {}
  void StopTimer(ui::UINT) override {}
  void SetCameraIndicator(int, bool, bool) override {}
  platform::Clock& Clock() override { return clock; }
  dvr::DVRSettings RecordingSettings() const override { return settings; }
  std::bitset<resources::kCameras> RecordingCameras() const override { return settings.RecordingCams; }
  int CameraCount() const override { return camera ? 1 : 0; }
  std::shared_ptr<FrameStore> CameraStore(int) override { return camera->Frames(); }
  bool RecordingActive() const override { return true; }
  void RecordingFailed() override { std::fprintf(stderr, "recording failed\n"); }
  bool ChooseRecording(const std::string&, std::string& text) override {
    text = choice;
    return true;
  }
  bool PreviewSize(int, int&, int&) const override { return false; }
  void ShowPicture(int, const imaging::Picture&, std::vector<ui::PictureText>) override {}
  void SetTrackbarRange(int, int, int) override {}
  void SetTrackbarPos(int) override {}
  void PlaybackEnded() override {}

  TickClock clock;
  dvr::DVRSettings settings;
  std::unique_ptr<CCaptureDevice> camera;
  std::string choice;
};

struct DayFile {
  std::string folder;
  std::string path;
  std::string dateText;
  std::int64_t size = 0;
  std::int64_t frames = 0;
};

DayFile g_day;
int g_hours = 24;
int g_quality = 40;

std::unique_ptr<CCaptureDevice> ReplayCamera(int width, int height) {
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  for (const auto& frame : bench::RecordedFrames(kSegmentFrames)) {
    pictures.push_back(imaging::Thumbnail(*frame, width, height));
  }
  auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
  camera->Run(true);
  return camera;
}

// One run of the recorder over the test frames at `quality` into `folder`; its records.
std::vector<dvr::RecordInfo> RecordSegment(const std::string& folder, int quality,
                                           std::string& path) {
  BenchOwner owner;
  owner.settings.RecordingPath = folder;
  owner.settings.RecordingCams.set(0);
  owner.settings.RecordingQuality = quality;
  owner.camera = ReplayCamera(768, 576);
  {
    CDVRRecorder recorder(owner);
    if (!recorder.StartRecording(kPeriodMs)) return {};
    for (int i = 0; i < kSegmentFrames; ++i) {
      owner.clock.Tick();
      recorder.OnRecordTimer();
    }
    path = recorder.FilePath();
    recorder.StopRecording();
  }
  std::vector<dvr::RecordInfo> records;
  dvr::DayFileReader reader;
  if (!reader.Open(path)) return {};
  reader.Walk([&](const dvr::RecordInfo& r) {
    records.push_back(r);
    return true;
  });
  if (records.size() != kSegmentFrames + 1) return {};
  const std::int64_t startBytes = records[0].end;
  std::printf("bytes per recorded frame at quality %d (%d for the encoder), 352x288: start "
              "record %lld, next-frame record %.0f on average over %d frames\n",
              quality, static_cast<int>(quality * 0.95), static_cast<long long>(startBytes),
              static_cast<double>(records.back().end - startBytes) / kSegmentFrames,
              kSegmentFrames);
  return records;
}

// The day file: a recorded run, then its following frames repeated up to the wanted count.
bool MakeDayFile(DayFile& day) {
  std::string defaults;
  if (RecordSegment(day.folder + "defaults/", dvr::DVRSettings{}.RecordingQuality, defaults).empty()) {
    return false;
  }
  std::filesystem::remove_all(day.folder + "defaults/");
  const std::vector<dvr::RecordInfo> records = RecordSegment(day.folder, g_quality, day.path);
  if (records.empty()) return false;
  const std::int64_t startBytes = records[0].end;
  const std::int64_t segmentBytes = records.back().end - startBytes;

  std::vector<std::uint8_t> segment(static_cast<std::size_t>(segmentBytes));
  FILE* in = std::fopen(day.path.c_str(), "rb");
  std::fseek(in, static_cast<long>(startBytes), SEEK_SET);
  const bool read = std::fread(segment.data(), 1, segment.size(), in) == segment.size();
  std::fclose(in);
  if (!read) return false;
  const std::int64_t wanted = static_cast<std::int64_t>(g_hours) * 60 * kFramesPerMinute;
  FILE* out = std::fopen(day.path.c_str(), "ab");
  std::int64_t frames = kSegmentFrames;
  while (frames + kSegmentFrames <= wanted) {
    std::fwrite(segment.data(), 1, segment.size(), out);
    frames += kSegmentFrames;
  }
  // The rest of a segment, cut at a record boundary.
  const std::int64_t rest = wanted - frames;
  if (rest > 0) {
    std::fwrite(segment.data(), 1, static_cast<std::size_t>(records[static_cast<std::size_t>(rest)].end - startBytes), out);
    frames += rest;
  }
  std::fclose(out);
  day.frames = frames;
  day.size = static_cast<std::int64_t>(std::filesystem::file_size(day.path));
  day.dateText = dvr::RecordingDateText(std::filesystem::path(day.path).filename().string());
  std::printf("day file: %lld frames, %.2f GB\n", static_cast<long long>(frames),
              static_cast<double>(day.size) / 1e9);
  return true;
}

// The trackbar's last position: where dragging the thumb to the end seeks.
std::int64_t EndOffset() {
  return g_day.size / CDVRPlayer::kTrackbarUnit * CDVRPlayer::kTrackbarUnit;
}

void StartPlayback(benchmark::State& state) {
  BenchOwner owner;
  owner.settings.RecordingPath = g_day.folder;
  owner.choice = g_day.dateText;
  for (auto _ : state) {
    CDVRPlayer player(owner);
    if (!player.StartPlayback()) state.SkipWithError("no playback");
    state.counters["ticks"] = static_cast<double>(player.Index().TickCount());
  }
}

void Seek(benchmark::State& state, bool indexed) {
  BenchOwner owner;
  owner.settings.RecordingPath = g_day.folder;
  owner.choice = g_day.dateText;
  CDVRPlayer player(owner);
  if (!player.StartPlayback()) {
    state.SkipWithError("no playback");
    return;
  }
  for (auto _ : state) {
    player.PausePlayback();
    if (indexed) player.SeekTo(EndOffset()); else player.SeekLinear(EndOffset());
  }
  state.counters["position"] = static_cast<double>(player.Position());
}

// One recorder tick of one camera at 352 x 288: the picture, its encode and the write.
void RecorderTick(benchmark::State& state) {
  BenchOwner owner;
  owner.settings.RecordingPath = g_day.folder + "tick/";
  owner.settings.RecordingCams.set(0);
  owner.camera = ReplayCamera(dvr::kRecordWidth, dvr::kRecordHeight);
  CDVRRecorder recorder(owner);
  recorder.StartRecording(kPeriodMs);
  for (auto _ : state) {
    owner.clock.Tick();
    recorder.OnRecordTimer();
  }
  recorder.StopRecording();
  std::filesystem::remove_all(owner.settings.RecordingPath);
}

// A bare encode of the same pictures at the recording quality.
void BareEncode(benchmark::State& state) {
  const auto camera = ReplayCamera(dvr::kRecordWidth, dvr::kRecordHeight);
  bench::BareJpeg bare(dvr::kRecordWidth, dvr::kRecordHeight);
  auto picture = camera->GetFrame(dvr::kRecordWidth, dvr::kRecordHeight);
  for (auto _ : state) {
    picture = camera->GetFrame(dvr::kRecordWidth, dvr::kRecordHeight);
    benchmark::DoNotOptimize(bare.Encode(*picture, 95));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dvr_hours=", 12) == 0) {
      g_hours = std::atoi(argv[i] + 12);
    } else if (std::strncmp(argv[i], "--dvr_quality=", 14) == 0) {
      g_quality = std::atoi(argv[i] + 14);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (bench::RecordedFrames(kSegmentFrames).size() < static_cast<std::size_t>(kSegmentFrames)) {
    std::fprintf(stderr, "The recorded frames are missing\n");
    return 1;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "orvelo-dvr-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  g_day.folder = folder + "/";
  if (!MakeDayFile(g_day)) {
    std::fprintf(stderr, "The day file could not be made in %s\n", g_day.folder.c_str());
    std::filesystem::remove_all(folder);
    return 1;
  }

  benchmark::RegisterBenchmark("DVR/StartPlayback+index", StartPlayback)
      ->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
  // The ratios' benchmarks repeat in interleaved rounds (--rounds=N, default 5) instead.
  benchmark::RegisterBenchmark("DVR/SeekTo/end/indexed", Seek, true)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("DVR/SeekTo/end/linear", Seek, false)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("DVR/RecorderTick/352x288", RecorderTick)
      ->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("DVR/BareEncode/352x288", BareEncode)
      ->Unit(benchmark::kMicrosecond)->UseRealTime();
  const std::vector<bench::Ratio> ratios = {
      {"DVR/SeekTo/end/linear", "DVR/SeekTo/end/indexed", 0},
      {"DVR/RecorderTick/352x288", "DVR/BareEncode/352x288", 0},
  };
  int count = static_cast<int>(args.size());
  const int rounds = bench::TakeRounds(count, args.data(), 5);
  benchmark::Initialize(&count, args.data());
  bench::RunOnce("DVR/StartPlayback+index");
  bench::RunInterleavedRatios(ratios, rounds);
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
