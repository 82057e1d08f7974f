// What the recorder and the player need of their owners: the server core owns the recorder
// (its timer is a thread of the core's, its lamps are reported), the main window the player
// (timer 12 of the window, the previews, the trackbar); tests give fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/frame_store.h"
#include "dvr/dvr_settings.h"
#include "imaging/picture.h"
#include "platform/clock.h"
#include "ui/control.h"
#include "ui/window_messages.h"

namespace dvr {

// A timer, the per-camera lamps and the clock, which recorder and player both need.
class DVROwner {
 public:
  virtual ~DVROwner() = default;
  // A timer of the owner's that calls back with its id (OnRecordTimer, OnPlayTimer).
  virtual void StartTimer(ui::UINT id, std::uint32_t periodMs) = 0;
  virtual void StopTimer(ui::UINT id) = 0;
  // Lamp of camera `camera`: red when recording, else green when playing, else grey. Cameras
  // without a lamp are ignored.
  virtual void SetCameraIndicator(int camera, bool recording, bool playing) = 0;
  virtual platform::Clock& Clock() = 0;
};

class DVRRecorderOwner : public virtual DVROwner {
 public:
  // Any thread: a copy of the settings as they are now.
  virtual DVRSettings RecordingSettings() const = 0;
  // Any thread: the RecordingCams bits alone (asked for every frame a phone is sent).
  virtual std::bitset<resources::kCameras> RecordingCameras() const = 0;
  // Any thread: the camera table's current count.
  virtual int CameraCount() const = 0;
  // The pictures of camera `camera` (below CameraCount), which the recorder encodes.
  virtual std::shared_ptr<FrameStore> CameraStore(int camera) = 0;
  // Any thread: whether a recording run is on (Record shows "Stop").
  virtual bool RecordingActive() const = 0;
  // The recorder stopped a run on its own after a failure it reported (a write refused, or
  // the day file of a new date could not be opened); the run is over.
  virtual void RecordingFailed() = 0;
};

class DVRPlayerOwner : public virtual DVROwner {
 public:
  virtual DVRSettings RecordingSettings() const = 0;
  // Lets the user choose a recording of `folder`; false when cancelled.
  virtual bool ChooseRecording(const std::string& folder, std::string& dateText) = 0;
  // The pixel size of camera `camera`'s preview window; false when it has none.
  virtual bool PreviewSize(int camera, int& width, int& height) const = 0;
  virtual void ShowPicture(int camera, const imaging::Picture& picture,
                           std::vector<ui::PictureText> texts) = 0;
  // The playback trackbar.
  virtual void SetTrackbarRange(int max, int lineSize, int pageSize) = 0;
  virtual void SetTrackbarPos(int pos) = 0;
  // The end of the file: playback stops as the Stop button stops it.
  virtual void PlaybackEnded() = 0;
};

}  // namespace dvr
