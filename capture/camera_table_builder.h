// Fills the camera table: the IP cameras of the IP camera list, each in its place whether it can
// be reached or not, then the local video capture devices, and keeps the names of the local
// devices opened for the "DS &Devices" menu. One thread at a time (the one that changes the
// table); link threads keep reading the table through its guard.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/camera_table.h"
#include "capture/ip_camera_list.h"
#include "capture/video_device_ops.h"
#include "ui/dialog.h"

// Makes and starts the camera of one IP camera list entry, drawing into preview control
// `previewId` of `previewWindow` (none: no preview), without waiting for the camera to answer;
// none leaves the entry out. An empty maker connects no IP camera.
using IPCameraFactory = std::function<std::unique_ptr<CCaptureDevice>(
    const IPCameraSettings& settings, ui::Dialog* previewWindow, int previewId)>;

// What a table is filled from besides the devices: the IP camera list, the motion sensitivity
// every camera gets, and the window holding preview control IDC_PREVIEW + i of camera i (none:
// cameras without previews).
struct CameraSources {
  const IPCameraList& ipCameras;
  std::int32_t motionSensitivity = 50;
  ui::Dialog* previewWindow = nullptr;
};

class CameraTableBuilder {
 public:
  static constexpr float kMotionBaseThreshold = 0.03f;

  CameraTableBuilder(CameraTable& table, const CameraSources& sources, VideoDeviceOps& devices,
                     IPCameraFactory ipCameras);

  // Empties the table and fills it anew; the "No Video Capture Hardware" box and the
  // discovery's result when nothing could be found, 0 otherwise.
  HRESULT InitCameras();
  // Close on every camera, in table order; the table keeps them.
  void StopDevices();
  // After the IP camera list changed.
  void RebuildCameras();
  void ConnectIPCameras();
  HRESULT DiscoverCaptureDevices();

  // The names of the local devices the last discovery opened, in table order, for the "DS
  // &Devices" menu; none when the system listed no capture device at all (the menu stays as
  // it was).
  const std::optional<std::vector<std::string>>& OpenedDevices() const { return openedDevices_; }

  // A device's identity: where it is attached with its name; empty when the device does not
  // say where it is attached.
  static std::string DevicePath(const VideoNode& node);

 private:
  void PrepareCamera(CCaptureDevice& camera, std::string name);
  bool IsCameraName(const std::string& name) const;

  CameraTable& table_;
  const CameraSources sources_;
  VideoDeviceOps& devices_;
  IPCameraFactory ipCameras_;
  std::optional<std::vector<std::string>> openedDevices_;
};
