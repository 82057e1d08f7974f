#include "dvr/dvr_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dvr/torn_tail.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace {
constexpr std::int64_t kSecondsPerDay = 86400;
}  // namespace

CDVRRecorder::CDVRRecorder(dvr::DVRRecorderOwner& owner, ui::UINT timerId)
    : owner_(owner), timerId_(timerId) {
  for (auto& encoder : encoders_) encoder = std::make_unique<FrameEncoder>();
  record_.reserve(dvr::kStartRecordOverhead + dvr::kMaxFrameLength);
  work_ = imaging::Picture::Create(dvr::kRecordWidth, dvr::kRecordHeight);
}

CDVRRecorder::~CDVRRecorder() {
  if (fd_ >= 0) close(fd_);
}

int CDVRRecorder::CamerasToRecord() const { return std::clamp(owner_.CameraCount(), 0, resources::kCameras); }

bool CDVRRecorder::StartRecording(int periodMs) {
  DeleteExpiredRecordings();
  period_ = periodMs;
  rolloverCountdown_ = kRolloverTicks;
  const dvr::DVRSettings settings = owner_.RecordingSettings();
  if (!OpenTodaysFile(settings)) return false;
  streamStarted_.fill(false);
  WatchRecordedCameras(settings);
  for (int i = 0; i < CamerasToRecord(); ++i) {
    if (!settings.RecordingCams.test(static_cast<std::size_t>(i))) continue;
    owner_.SetCameraIndicator(i, true, false);
    lampsLit_.set(static_cast<std::size_t>(i));
    if (!RecordCamera(i, settings)) return false;
  }
  owner_.StartTimer(timerId_, static_cast<std::uint32_t>(std::max(period_, 0)));
  return true;
}

bool CDVRRecorder::OpenTodaysFile(const dvr::DVRSettings& settings) {
  if (fd_ >= 0) close(fd_);
  // A failure shows as the open's.
  platform::CreateFolders(settings.RecordingPath);
  const platform::LocalTime now = owner_.Clock().Local();
  path_ = dvr::RecordingFilePath(settings.RecordingPath, now);
  dayOfMonth_ = now.day;
  // Read as well as written: the torn-tail check reads the file's end.
  fd_ = dvr::OpenDayFile(path_, O_RDWR | O_APPEND | O_CREAT);
  // A run must not append after a tear it could not cut: its records would be out of reach.
  if (fd_ >= 0 && dvr::RepairTornTail(fd_) < 0) {
    close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    ServerMessageBox("File error: %s", path_.c_str());
    return false;
  }
  return true;
}

void CDVRRecorder::StopRecording() {
  owner_.StopTimer(timerId_);
  for (FrameWatch& watch : watches_) watch.Reset();
  // Also the lamp of a camera the table has lost since the run lit it.
  for (int i = 0; i < resources::kCameras; ++i) {
    if (i < CamerasToRecord() || lampsLit_.test(static_cast<std::size_t>(i))) {
      owner_.SetCameraIndicator(i, false, false);
    }
  }
  lampsLit_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void CDVRRecorder::OnRecordTimer() {
  // A message box of this tick runs the window's loop, whose timer may tick again meanwhile.
  if (fd_ < 0 || inTick_) return;
  const dvr::ReentryGuard guard(inTick_);
  if (--rolloverCountdown_ < 1) {
    rolloverCountdown_ = kRolloverTicks;
    if (owner_.Clock().Local().day != dayOfMonth_) {
      // The new day's run keeps the period this run was started with.
      StopRecording();
      if (!StartRecording(period_)) {
        owner_.RecordingFailed();
        return;
      }
    }
  }
  const dvr::DVRSettings settings = owner_.RecordingSettings();
  WatchRecordedCameras(settings);
  for (int i = 0; i < CamerasToRecord(); ++i) {
    if (!settings.RecordingCams.test(static_cast<std::size_t>(i))) continue;
    if (!RecordCamera(i, settings)) {
      owner_.RecordingFailed();
      return;
    }
  }
}

void CDVRRecorder::WatchRecordedCameras(const dvr::DVRSettings& settings) {
  const int count = CamerasToRecord();
  for (int i = 0; i < resources::kCameras; ++i) {
    FrameWatch& watch = watches_[static_cast<std::size_t>(i)];
    if (i < count && settings.RecordingCams.test(static_cast<std::size_t>(i))) {
      watch.Watch(owner_.CameraStore(i), dvr::kRecordWidth, dvr::kRecordHeight,
                  static_cast<std::uint32_t>(std::max(period_, 0)));
    } else {
      watch.Reset();
    }
  }
}

bool CDVRRecorder::RecordCamera(int camera, const dvr::DVRSettings& settings) {
  const auto c = static_cast<std::size_t>(camera);
  FrameStore* store = watches_[c].Store();
  if (!store || !work_) return true;
  const FrameStore::Frame frame = store->Take();
  // A camera without a live picture (none yet, NO VIDEO while it is down, or a picture gone
  // stale) is left out of this tick, not recorded as NO VIDEO; its stream goes on when it is back.
  if (!frame.live) return true;
  const auto picture = store->Scaled(frame, dvr::kRecordWidth, dvr::kRecordHeight);
  if (!picture) return true;
  std::memcpy(work_->Bits(), picture->Bits(), picture->ByteCount());
  FrameEncoder& encoder = *encoders_[c];
  encoder.m_width = dvr::kRecordWidth;
  encoder.m_height = dvr::kRecordHeight;
  encoder.m_byteCount = dvr::kRecordByteCount;
  encoder.m_quality = static_cast<std::int32_t>(settings.RecordingQuality * 0.95);
  const bool start = !streamStarted_[c] || streamQuality_[c] != encoder.m_quality;
  std::int32_t bodyLength = 0;
  record_.clear();
  if (start) {
    std::int32_t headerLength = 0;
    if (FAILED(encoder.EncodeStartFrame(*work_, body_, bodyLength, header_, headerLength))) {
      ServerMessageBox("RECORDER: Error encoding first frame; camera %d", camera);
      return true;
    }
    streamStarted_[c] = true;
    streamQuality_[c] = encoder.m_quality;
    const dvr::RecordTime time = dvr::TimeOf(owner_.Clock().Local());
    dvr::AppendStartRecord(record_, static_cast<std::uint8_t>(camera),
                           {header_.data(), static_cast<std::size_t>(headerLength)},
                           {body_.data(), static_cast<std::size_t>(bodyLength)}, time);
  } else {
    std::uint8_t kind = 0;
    if (FAILED(encoder.EncodeNextFrame(*work_, body_, bodyLength, kind))) {
      ServerMessageBox("RECORDER: Error encoding frame; camera %d", camera);
      return true;
    }
    const dvr::RecordTime time = dvr::TimeOf(owner_.Clock().Local());
    dvr::AppendNextFrameRecord(record_, static_cast<std::uint8_t>(camera), kind,
                               {body_.data(), static_cast<std::size_t>(bodyLength)}, time);
  }
  return WriteRecord();
}

bool CDVRRecorder::WriteRecord() {
  struct stat st {};
  const std::int64_t sizeBefore = fstat(fd_, &st) == 0 ? st.st_size : -1;
  const std::uint8_t* p = record_.data();
  std::size_t left = record_.size();
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      WriteFailed(sizeBefore);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void CDVRRecorder::WriteFailed(std::int64_t sizeBefore) {
  // The part of the record that did reach the file is cut off, so the file ends whole; when
  // even that fails, the next run's torn-tail repair cuts it.
  if (sizeBefore >= 0) {
    [[maybe_unused]] const int cut = ftruncate(fd_, sizeBefore);
  }
  const std::string path = path_;
  // Stopped before the box is shown, so no later tick writes (or reports) again.
  StopRecording();
  ServerMessageBox("File error: %s", path.c_str());
}

bool CDVRRecorder::IsRecordingInto(const std::string& path) const {
  struct stat recording {};
  struct stat named {};
  return fd_ >= 0 && fstat(fd_, &recording) == 0 && lstat(path.c_str(), &named) == 0 &&
         recording.st_dev == named.st_dev && recording.st_ino == named.st_ino;
}

bool CDVRRecorder::IsCameraRecording(int camera) const {
  return camera >= 0 && camera < resources::kCameras && owner_.RecordingActive() &&
         owner_.RecordingCameras().test(static_cast<std::size_t>(camera)) &&
         camera < owner_.CameraCount();
}

void CDVRRecorder::DeleteExpiredRecordings() {
  const dvr::DVRSettings settings = owner_.RecordingSettings();
  if (!settings.QuotaEnabled) return;
  const std::int64_t cutoff =
      owner_.Clock().Now() - static_cast<std::int64_t>(settings.QuotaDays) * kSecondsPerDay;
  for (const platform::FileEntry& file : dvr::ListDayFiles(settings.RecordingPath)) {
    if (file.created >= 0 && file.created < cutoff) {
      platform::DeleteFile(settings.RecordingPath + file.name);
    }
  }
}
