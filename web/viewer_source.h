// What the web viewer needs of the server: the cameras' latest pictures, their recording and
// the phones' recording requests, the motion check of a standby, and the few settings that
// apply to viewers. The server's core implements it; tests hand in a fake.
//
// Every member may be called from several viewer threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace web {

struct ViewerCamera {
  int index = 0;
  std::string name;
  bool recording = false;
};

struct PictureSize {
  int width = 0;
  int height = 0;
};

class ViewerSource {
 public:
  virtual ~ViewerSource() = default;

  // The site name shown to viewers (the Location setting).
  virtual std::string SiteName() = 0;
  // The cameras of the camera table, in index order.
  virtual std::vector<ViewerCamera> Cameras() = 0;
  virtual int CameraCount() = 0;

  // Camera `camera`'s latest picture, scaled as a phone's picture is, written into `picture`
  // (whose size is the size asked for); the NO VIDEO picture for an index with no camera.
  // False when the camera has no picture to give (the caller keeps what it had).
  virtual bool CopyFrame(int camera, imaging::Picture& picture) = 0;
  // A number that changes with every new picture of the camera, so a stream can skip pictures
  // it has already sent.
  virtual std::uint64_t FrameSequence(int camera) = 0;
  // The size of the camera's own pictures; none when it has given none yet.
  virtual std::optional<PictureSize> FrameSize(int camera) = 0;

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
