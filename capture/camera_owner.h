// What filling the camera table needs of the main window: the window the cameras draw their
// previews into, its "DS &Devices" menu and "Enable Recording" boxes, its boxes, the settings
// and the IP camera list.
#pragma once

#include <cstdint>
#include <string>

#include "capture/ip_camera_list.h"
#include "ui/dialog.h"
#include "ui/menu.h"

class CameraOwner {
 public:
  virtual ~CameraOwner() = default;
  // The window holding preview control 1301 + i of camera i.
  virtual ui::Dialog& PreviewWindow() = 0;
  // A modal box with the information icon, owned by the main window; an empty caption is the
  // program's name.
  virtual void InformationBox(const std::string& text, const std::string& caption) = 0;
  // The "DS &Devices" menu, or nullptr when the window has none.
  virtual ui::Menu* DevicesMenu() = 0;
  // Enables or disables "Enable Recording" box 1101 + camera.
  virtual void EnableRecordingBox(int camera, bool enabled) = 0;
  virtual std::int32_t MotionSensitivity() = 0;
  virtual const IPCameraList& IPCameras() = 0;
};
