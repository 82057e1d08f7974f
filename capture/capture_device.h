// The camera interface: every camera the server shows or serves, local or on the network, is
// one object of a class derived from CCaptureDevice.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/frame_store.h"
#include "imaging/frame_limits.h"
#include "imaging/picture.h"
#include "platform/result.h"

class CCaptureDevice {
 public:
  // `clock` times the pictures the camera publishes.
  explicit CCaptureDevice(platform::Clock& clock = platform::SystemClock::Instance());
  CCaptureDevice(const CCaptureDevice&) = delete;
  CCaptureDevice& operator=(const CCaptureDevice&) = delete;

  // The virtual operations, in the order of their slots.
  virtual ~CCaptureDevice() = default;
  // Starts (m_state 2) or stops (m_state 0) capturing.
  virtual HRESULT Run(bool on) = 0;
  // Shows the camera full screen or back in its preview window; S_OK and nothing else for a
  // camera without a full-screen view.
  virtual HRESULT SetFullScreen(bool on) = 0;
  virtual void ToggleFullScreen() = 0;
  // A new picture of exactly width × height owned by the caller: the latest picture scaled, the
  // NO VIDEO picture when the camera has none to give, or none on other failures. Callable from
  // several threads at once.
  virtual std::unique_ptr<imaging::Picture> GetFrame(int width, int height) = 0;
  // Stops the camera and releases what it holds; the owner deletes the object afterwards.
  virtual void Close() = 0;

  // Takes the camera's latest picture at width × height from its store, without waiting, and
  // compares it with the one of the previous test; true when the change is above the threshold
  // the sensitivity sets. A camera with no picture, or none new since the previous test, shows
  // no motion and keeps its reference. byteCount must be width × height × 3 and at most the size
  // of the reference; otherwise nothing is tested. Main thread only.
  bool DetectMotion(int width, int height, int byteCount);

  std::string m_name;
  // The motion settings; the camera table sets both when the camera enters it, these are the
  // settings' defaults.
  std::int32_t m_motionSensitivity = 50;
  float m_motionBaseThreshold = 0.03f;
  double m_motionLevel = 0.0;
  // Zero before the first test, so the first comparison is against a black picture.
  std::array<std::uint8_t, imaging::kMaxFrameBytes> m_motionReference{};
  // 0 = stopped, 2 = running.
  std::int32_t m_state = 0;

  // The pictures the camera publishes, for every reader; it lives on while a reader holds it.
  const std::shared_ptr<FrameStore>& Frames() const { return m_frames; }

 protected:
  // GetFrame of a camera that publishes into its store: a copy of the picture Take gives, at
  // width × height.
  std::unique_ptr<imaging::Picture> FrameFromStore(int width, int height);

  const std::shared_ptr<FrameStore> m_frames;

 private:
  // The store's number of the picture the last motion test compared; none before the first.
  std::optional<std::uint64_t> motionSequence_;
};

inline constexpr std::int32_t kCameraStopped = 0;
inline constexpr std::int32_t kCameraRunning = 2;
