// The recorder: at a fixed period, one frame of every camera enabled for recording goes into
// the day file, driven by its owner's timer (the recorder's timer, 11); its owner calls it one
// thread at a time. The frames are the cameras' latest pictures, taken from their FrameStores
// without waiting; while a run goes on, each recorded camera is told it is watched at the
// recording's period. A camera without a live picture (down, or with none for
// FrameStore::kStaleAfterMs) is left out.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvr/day_file.h"
#include "dvr/dvr_owner.h"
#include "dvr/reentry_guard.h"
#include "imaging/frame_encoder.h"

class CDVRRecorder {
 public:
  // Ticks between two checks for a change of date.
  static constexpr int kRolloverTicks = 60;

  // The cameras are the owner's camera table as it is at each start and tick.
  explicit CDVRRecorder(dvr::DVRRecorderOwner& owner, ui::UINT timerId = resources::IDT_RECORDER);
  ~CDVRRecorder();
  CDVRRecorder(const CDVRRecorder&) = delete;
  CDVRRecorder& operator=(const CDVRRecorder&) = delete;

  // Starts a run writing a frame every `periodMs`; false (after its message) when the day file
  // cannot be opened, is not a regular file, its torn tail cannot be cut, or its first records
  // cannot be written.
  bool StartRecording(int periodMs);
  void StopRecording();
  void OnRecordTimer();
  // Any thread.
  bool IsCameraRecording(int camera) const;
  // Deletes the recordings created more than QuotaDays days ago, when QuotaEnabled is set.
  void DeleteExpiredRecordings();

  bool IsRecording() const { return fd_ >= 0; }
  int Period() const { return period_; }
  const std::string& FilePath() const { return path_; }
  // True while a run has the file at `path` open: that name must not be deleted under it.
  bool IsRecordingInto(const std::string& path) const;

 private:
  // Opens today's file (creating the folder and its parents) and cuts a torn tail; false after
  // the message.
  bool OpenTodaysFile(const dvr::DVRSettings& settings);
  // One record of camera i: a start record when its stream has not begun in this run (or
  // the quality changed, which needs new tables), a next-frame record otherwise. False when a
  // write failed (the run is then over).
  bool RecordCamera(int camera, const dvr::DVRSettings& settings);
  bool WriteRecord();
  // A write was refused: the run ends and the message is shown once.
  void WriteFailed(std::int64_t sizeBefore);
  int CamerasToRecord() const;
  // The watches of the cameras recorded now, at the recording's period; the others let go.
  void WatchRecordedCameras(const dvr::DVRSettings& settings);

  dvr::DVRRecorderOwner& owner_;
  const ui::UINT timerId_;
  int period_ = 0;
  int rolloverCountdown_ = kRolloverTicks;
  int dayOfMonth_ = 0;
  int fd_ = -1;
  std::string path_;
  // One per camera index, kept across runs (a camera's stream begins afresh with each run).
  std::array<std::unique_ptr<FrameEncoder>, resources::kCameras> encoders_;
  // Per camera: whether its stream began in this run, and at which quality.
  std::array<bool, resources::kCameras> streamStarted_{};
  std::array<std::int32_t, resources::kCameras> streamQuality_{};
  // The lamps this run turned red.
  std::bitset<resources::kCameras> lampsLit_;
  std::array<std::uint8_t, dvr::kMaxHeaderLength> header_{};
  std::array<std::uint8_t, dvr::kMaxFrameLength> body_{};
  std::array<FrameWatch, resources::kCameras> watches_;
  // The picture an encode works on (the encoder quantises it in place), at the recording size.
  std::unique_ptr<imaging::Picture> work_;
  std::vector<std::uint8_t> record_;
  bool inTick_ = false;
};
