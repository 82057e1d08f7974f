// The player: shows one day file in the owner's preview windows, one recorder tick per player
// tick, with the recording time written into each picture. Everything runs on the owner
// window's thread, driven by its timer 12. Positions are 64-bit byte offsets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dvr/day_file_reader.h"
#include "dvr/dvr_owner.h"
#include "dvr/reentry_guard.h"
#include "dvr/playback_index.h"
#include "imaging/frame_decoder.h"

class CDVRPlayer {
 public:
  static constexpr int kInitialPeriod = 1000;
  // PlaySlower doubles up to here.
  static constexpr int kLongestPeriod = 60000;
  // The period PlaySlower leaves 0 for.
  static constexpr int kSlowerFromZero = 10;
  // Bytes per trackbar step; line and page are a tenth of the range.
  static constexpr std::int64_t kTrackbarUnit = 8192;

  enum class TimerState { Stopped, Running, Paused };

  explicit CDVRPlayer(dvr::DVRPlayerOwner& owner, ui::UINT timerId = resources::IDT_PLAYER);
  ~CDVRPlayer();
  CDVRPlayer(const CDVRPlayer&) = delete;
  CDVRPlayer& operator=(const CDVRPlayer&) = delete;

  // Lets the user choose a recording, opens it and starts the timer; false when nothing plays.
  bool StartPlayback();
  void StopPlayback();
  void OnPlayTimer();
  void PausePlayback();
  // Moves to the first tick that begins at or after `offset`, with every camera's decoder as
  // a pass over the file from its start would leave it, and resumes the timer.
  void SeekTo(std::int64_t offset);
  // The same seek as that pass itself: every start record and full frame from the start of
  // the file is decoded. SeekTo gives the same state from the index.
  void SeekLinear(std::int64_t offset);
  void PlayFaster();
  void PlaySlower();

  int Period() const { return period_; }
  TimerState State() const { return state_; }
  std::int64_t Position() const { return position_; }
  const dvr::PlaybackIndex& Index() const { return index_; }

 private:
  // Decodes a record for camera c, and draws it when `draw` is set; a seek's pass decodes
  // only start records and full frames and draws nothing.
  void ShowRecord(const dvr::RecordInfo& record, bool draw);
  void Draw(int camera, const imaging::Picture& picture, dvr::RecordTime time);
  void NewDecoder(int camera);
  // After a decode: the first failure of a playback is shown (by the decoder), later ones not,
  // so a damaged file does not raise a box at every tick.
  void NoteDecoded(bool decoded);
  // Decoders as they are after every record before `tick`, from the index.
  void RestoreAt(std::int64_t tick);
  // Reads from `from` (the previous record's camera being `previousCamera`) to the first tick
  // at or after `offset`, decoding as a seek does.
  void PassTo(std::int64_t from, std::uint8_t previousCamera, std::int64_t offset);
  void ResetDecoders();
  void Resume();

  dvr::DVRPlayerOwner& owner_;
  const ui::UINT timerId_;
  int period_ = kInitialPeriod;
  TimerState state_ = TimerState::Stopped;
  dvr::DayFileReader file_;
  dvr::PlaybackIndex index_;
  std::unique_ptr<dvr::RecordBuffers> buffers_;
  std::array<std::unique_ptr<FrameDecoder>, dvr::kMaxCameraIndex + 1> decoders_;
  // The next record to read, and whether the end has been reached (the next tick stops).
  std::int64_t position_ = 0;
  bool atEnd_ = false;
  bool inTick_ = false;
  bool decodeFailed_ = false;
};
