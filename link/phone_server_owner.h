// What the phone server and its links need of the server core that owns them: the settings,
// the lamps, the requests of the link threads (a camera switch, a motion check, a recording),
// the cameras' pictures, their recording and the "Connecting..." window. Every call may come
// from any link thread, and none of them waits for a window or a person: what is shown is
// reported and shown later, on the observer's own thread.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/frame_store.h"
#include "link/link_settings.h"
#include "link/status_lamps.h"
#include "ui/window_messages.h"

class PhoneLink;

class PhoneServerOwner {
 public:
  virtual ~PhoneServerOwner() = default;

  virtual LinkSettings CurrentLinkSettings() const = 0;
  // The MaxFrameRate setting alone, read for every frame sent: no copy of the texts.
  virtual std::int32_t MinimumFrameInterval() const = 0;
  virtual void SetLamp(int lamp, LampColor color) = 0;
  // A request of one of `link`'s threads (the link messages): carried out, or handed on to be
  // carried out, before the thread waits for its answer event; false when nothing takes it.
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
