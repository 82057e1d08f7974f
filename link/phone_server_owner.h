// What the phone server and its links need of their owner: the settings, the lamps, a wait for
// worker threads that keeps serving what they send to it, the main window's request queue, the
// cameras' pictures, their recording and the "Connecting..." window.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/frame_store.h"
#include "link/link_settings.h"
#include "link/status_lamps.h"
#include "platform/threading.h"
#include "ui/window_messages.h"

class PhoneLink;

class PhoneServerOwner {
 public:
  virtual ~PhoneServerOwner() = default;

  virtual LinkSettings CurrentLinkSettings() const = 0;
  // The MaxFrameRate setting alone, read for every frame sent: no copy of the texts.
  virtual std::int32_t MinimumFrameInterval() const = 0;
  // Shows a lamp; from a worker thread it returns once the main thread has shown it.
  virtual void SetLamp(int lamp, LampColor color) = 0;
  // Waits up to `milliseconds` for a worker thread to end; true when it has.
  virtual bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) {
    return thread.Join(milliseconds);
  }
  // Posts a request naming `link` to the main window; false when the window takes no more.
  virtual bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) = 0;
  // Any thread: the pictures of camera `camera`, which the streaming threads encode; a store that
  // holds NO VIDEO for an index with no camera.
  virtual std::shared_ptr<FrameStore> CameraStore(int camera) = 0;
  virtual int CameraCount() const = 0;
  virtual bool IsCameraRecording(int camera) = 0;
  // The recording of one camera, switched from a command thread or the main window's thread.
  virtual void StartCameraRecording(int camera) = 0;
  virtual void StopCameraRecording(int camera) = 0;
  // The "Connecting..." window: shown with its bar at `position` of 0 to 100, moved, hidden.
  virtual void ShowConnecting(int position) = 0;
  virtual void SetConnectingProgress(int position) = 0;
  virtual void HideConnecting() = 0;
};
