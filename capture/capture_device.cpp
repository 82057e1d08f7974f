#include "capture/capture_device.h"

#include "imaging/motion.h"

bool CCaptureDevice::DetectMotion(int width, int height, int byteCount) {
  if (width < 1 || height < 1 || byteCount < 1 ||
      static_cast<std::size_t>(byteCount) > imaging::kMaxFrameBytes ||
      static_cast<std::int64_t>(width) * height * 3 != byteCount) {
    return false;
  }
  const auto picture = GetFrame(width, height);
  // No picture, or not the one asked for: no motion, and the reference stays.
  if (!picture || picture->Width() != width || picture->Height() != height) return false;
  m_motionLevel = imaging::MeasureMotion(picture->Bits(), m_motionReference.data(),
                                         static_cast<std::size_t>(byteCount));
  return imaging::MotionThreshold(m_motionSensitivity, m_motionBaseThreshold) < m_motionLevel;
}
