#include "dvr/dvr_player.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "imaging/thumbnail.h"
#include "platform/message_box.h"

namespace {

int TrackbarValue(std::int64_t value) {
  return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

}  // namespace

CDVRPlayer::CDVRPlayer(dvr::DVRPlayerOwner& owner, ui::UINT timerId)
    : owner_(owner), timerId_(timerId), buffers_(std::make_unique<dvr::RecordBuffers>()) {}

CDVRPlayer::~CDVRPlayer() = default;

bool CDVRPlayer::StartPlayback() {
  const dvr::DVRSettings settings = owner_.RecordingSettings();
  std::string text;
  if (!owner_.ChooseRecording(settings.RecordingPath, text)) return false;
  const std::string path = dvr::RecordingFileFromDateText(settings.RecordingPath, text);
  bool notRegular = false;
  if (!file_.Open(path, &notRegular)) {
    // A link, a FIFO or a device under a day file's name is not played.
    if (notRegular) {
      ServerMessageBox("File error: %s", path.c_str());
    } else {
      ServerMessageBox("File not found: %s", path.c_str());
    }
    return false;
  }
  const std::int64_t size = file_.Size();
  if (size <= 0) {
    file_.Close();
    ServerMessageBox("Empty file: %s", path.c_str());
    return false;
  }
  index_.Build(file_, size);
  decodeFailed_ = false;
  owner_.SetTrackbarRange(TrackbarValue(size / kTrackbarUnit),
                          TrackbarValue(size / (kTrackbarUnit * 10)),
                          TrackbarValue(size / (kTrackbarUnit * 10)));
  position_ = 0;
  atEnd_ = false;
  Resume();
  return true;
}

void CDVRPlayer::Resume() {
  owner_.StartTimer(timerId_, static_cast<std::uint32_t>(period_));
  state_ = TimerState::Running;
}

void CDVRPlayer::StopPlayback() {
  owner_.StopTimer(timerId_);
  file_.Close();
  index_.Clear();
  ResetDecoders();
  position_ = 0;
  atEnd_ = false;
  state_ = TimerState::Stopped;
}

void CDVRPlayer::ResetDecoders() {
  for (auto& decoder : decoders_) decoder.reset();
}

void CDVRPlayer::OnPlayTimer() {
  // A decoder's message box runs the window's loop, whose timer may tick again meanwhile.
  if (state_ == TimerState::Stopped || inTick_) return;
  const dvr::ReentryGuard guard(inTick_);
  for (int c = 0; c < resources::kPreviewCells; ++c) owner_.SetCameraIndicator(c, false, false);
  if (atEnd_) {
    owner_.PlaybackEnded();
    return;
  }
  for (;;) {
    dvr::RecordInfo record;
    if (file_.ReadRecord(position_, record, buffers_.get()) != dvr::ReadOutcome::Record) {
      // A torn or damaged record ends playback as the end of the file does.
      atEnd_ = true;
      return;
    }
    ShowRecord(record, true);
    position_ = record.end;
    std::uint8_t next = 0;
    // At the end the last tick ends normally; the next one stops playback.
    if (!file_.PeekCamera(position_, next)) atEnd_ = true;
    if (atEnd_ || next <= record.camera) {
      owner_.SetTrackbarPos(TrackbarValue(position_ / kTrackbarUnit));
      return;
    }
  }
}

void CDVRPlayer::NewDecoder(int camera) {
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = dvr::kRecordWidth;
  decoder->m_height = dvr::kRecordHeight;
  decoder->m_byteCount = dvr::kRecordByteCount;
  decoder->m_quiet = decodeFailed_;
  decoders_[static_cast<std::size_t>(camera)] = std::move(decoder);
}

void CDVRPlayer::NoteDecoded(bool decoded) {
  if (decoded || decodeFailed_) return;
  decodeFailed_ = true;
  for (auto& decoder : decoders_) {
    if (decoder) decoder->m_quiet = true;
  }
}

void CDVRPlayer::ShowRecord(const dvr::RecordInfo& record, bool draw) {
  const int c = record.camera;
  const std::span<const std::uint8_t> body(buffers_->body.data(), record.bodyLength);
  std::unique_ptr<imaging::Picture> picture;
  if (record.IsStart()) {
    if (draw) owner_.SetCameraIndicator(c, false, true);
    NewDecoder(c);
    picture = decoders_[static_cast<std::size_t>(c)]->DecodeStartFrame(
        body, {buffers_->header.data(), record.headerLength});
  } else {
    FrameDecoder* decoder = decoders_[static_cast<std::size_t>(c)].get();
    // A camera without a start record has no stream to decode against.
    if (decoder == nullptr) return;
    if (draw) owner_.SetCameraIndicator(c, false, true);
    // A seek reads difference frames but decodes only full frames.
    if (!draw && record.kind == imaging::kDifferenceFrame) return;
    picture = decoder->DecodeNextFrame(body, record.kind);
  }
  NoteDecoded(picture != nullptr);
  if (picture && draw) Draw(c, *picture, record.time);
}

void CDVRPlayer::Draw(int camera, const imaging::Picture& picture, dvr::RecordTime time) {
  int width = 0;
  int height = 0;
  if (!owner_.PreviewSize(camera, width, height)) return;
  std::unique_ptr<imaging::Picture> shown = imaging::Thumbnail(picture, width, height);
  if (!shown) return;
  char text[16];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", time.hour, time.minute, time.second);
  owner_.ShowPicture(camera, *shown, {{text, width - 58, height - 26, 0xFFFF00, 8}});
}

void CDVRPlayer::PausePlayback() {
  if (state_ != TimerState::Running) return;
  owner_.StopTimer(timerId_);
  state_ = TimerState::Paused;
}

void CDVRPlayer::SeekTo(std::int64_t offset) {
  if (!file_.IsOpen()) return;
  std::int64_t tick = 0;
  if (index_.TickAtOrAfter(offset, tick)) {
    RestoreAt(tick);
    position_ = tick;
    atEnd_ = false;
  } else {
    // Beyond the indexed part (the file grew while it played): on from its end.
    RestoreAt(index_.End());
    PassTo(index_.End(), index_.LastCamera(), offset);
  }
  Resume();
}

void CDVRPlayer::SeekLinear(std::int64_t offset) {
  if (!file_.IsOpen()) return;
  ResetDecoders();
  PassTo(0, 255, offset);
  Resume();
}

void CDVRPlayer::RestoreAt(std::int64_t tick) {
  ResetDecoders();
  dvr::RecordInfo record;
  for (int c = 0; c <= dvr::kMaxCameraIndex; ++c) {
    std::int64_t start = 0;
    if (!index_.LastStartBefore(c, tick, start)) continue;
    if (file_.ReadRecord(start, record, buffers_.get()) != dvr::ReadOutcome::Record) continue;
    ShowRecord(record, false);
    // The reference is the last full frame that decodes; earlier ones are tried only when a
    // later one fails, as a pass over them would leave it.
    const auto fullFrames = index_.FullFramesBetween(c, start, tick);
    for (auto it = fullFrames.rbegin(); it != fullFrames.rend(); ++it) {
      if (file_.ReadRecord(*it, record, buffers_.get()) != dvr::ReadOutcome::Record) continue;
      const bool decoded = decoders_[static_cast<std::size_t>(c)]->DecodeNextFrame(
                               {buffers_->body.data(), record.bodyLength}, record.kind) != nullptr;
      NoteDecoded(decoded);
      if (decoded) break;
    }
  }
}

void CDVRPlayer::PassTo(std::int64_t from, std::uint8_t previousCamera, std::int64_t offset) {
  std::int64_t position = from;
  std::uint8_t previous = previousCamera;
  atEnd_ = false;
  for (;;) {
    std::uint8_t camera = 0;
    if (!file_.PeekCamera(position, camera)) {
      atEnd_ = true;
      break;
    }
    if (camera <= previous && position >= offset) break;
    dvr::RecordInfo record;
    if (file_.ReadRecord(position, record, buffers_.get()) != dvr::ReadOutcome::Record) {
      atEnd_ = true;
      break;
    }
    ShowRecord(record, false);
    previous = record.camera;
    position = record.end;
  }
  position_ = position;
}

void CDVRPlayer::PlayFaster() {
  period_ /= 2;
  owner_.StopTimer(timerId_);
  Resume();
}

void CDVRPlayer::PlaySlower() {
  period_ = period_ == 0 ? kSlowerFromZero : std::min(period_ * 2, kLongestPeriod);
  owner_.StopTimer(timerId_);
  Resume();
}
