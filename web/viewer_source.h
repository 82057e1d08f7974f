// What the web viewer needs of the server: the cameras' pictures (their FrameStores), their
// recording and the phones' recording requests, the motion check of a standby, and the few
// settings that apply to viewers. The server's core implements it; tests hand in a fake.
//
// Every member may be called from several viewer threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/frame_store.h"

namespace web {

struct ViewerCamera {
  int index = 0;
  std::string name;
  bool recording = false;
};

class ViewerSource {
 public:
  virtual ~ViewerSource() = default;

  // The site name shown to viewers (the Location setting).
  virtual std::string SiteName() = 0;
  // The cameras of the camera table, in index order.
  virtual std::vector<ViewerCamera> Cameras() = 0;
  virtual int CameraCount() = 0;

  // The pictures of camera `camera`, as the phones' streams take them; a store that holds NO
  // VIDEO for an index with no camera.
  virtual std::shared_ptr<FrameStore> CameraStore(int camera) = 0;

  virtual bool IsCameraRecording(int camera) = 0;
  // The phones' recording requests, taken under the same recording lock; an index with no
  // camera changes nothing.
  virtual void StartCameraRecording(int camera) = 0;
  virtual void StopCameraRecording(int camera) = 0;

  // One motion check of every camera, as a phone's standby makes it: every camera renews its
  // motion reference. The last camera that saw motion, or -1.
  virtual int CheckMotion() = 0;

  // EncodingQuality, read at each reference frame.
  virtual std::int32_t EncodingQuality() = 0;
  // MaxFrameRate: the shortest interval between frames in milliseconds, read for every frame.
  virtual std::int32_t MinimumFrameInterval() = 0;
  // The server password; none while the stored one cannot be read (nobody logs in then).
  virtual std::optional<std::string> ServerPassword() = 0;
};

}  // namespace web
