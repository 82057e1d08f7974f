#include "capture/capture_device.h"

#include <cstring>

#include "imaging/motion.h"

CCaptureDevice::CCaptureDevice(platform::Clock& clock) : m_frames(std::make_shared<FrameStore>(clock)) {}

std::unique_ptr<imaging::Picture> CCaptureDevice::FrameFromStore(int width, int height) {
  m_frames->NoteReader(width, height);
  const FrameStore::Frame frame = m_frames->Take();
  const std::shared_ptr<const imaging::Picture> scaled = m_frames->Scaled(frame, width, height);
  if (!scaled) return nullptr;
  // The caller owns its picture and may change it (the encoders quantise in place).
  auto picture = imaging::Picture::Create(width, height);
  if (picture) std::memcpy(picture->Bits(), scaled->Bits(), scaled->ByteCount());
  return picture;
}

bool CCaptureDevice::DetectMotion(int width, int height, int byteCount) {
  if (width < 1 || height < 1 || byteCount < 1 ||
      static_cast<std::size_t>(byteCount) > imaging::kMaxFrameBytes ||
      static_cast<std::int64_t>(width) * height * 3 != byteCount) {
    return false;
  }
  m_frames->NoteReader(width, height);
  const FrameStore::Frame frame = m_frames->Take();
  // No picture, or none new: no motion, and the reference stays.
  if (!frame.picture || frame.sequence == motionSequence_) return false;
  const auto picture = m_frames->Scaled(frame, width, height);
  if (!picture) return false;
  motionSequence_ = frame.sequence;
  m_motionLevel = imaging::MeasureMotion(picture->Bits(), m_motionReference.data(),
                                         static_cast<std::size_t>(byteCount));
  return imaging::MotionThreshold(m_motionSensitivity, m_motionBaseThreshold) < m_motionLevel;
}
