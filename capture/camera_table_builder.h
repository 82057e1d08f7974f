// Fills the camera table: the IP cameras of the IP camera list, each in its place whether it can
// be reached or not, then the local video capture devices, keeping the "DS &Devices" menu and the "Enable Recording" boxes
// in step. Main window thread only; link threads keep reading the table through its guard.
#pragma once

#include <functional>
#include <memory>

#include "capture/camera_owner.h"
#include "capture/camera_table.h"
#include "capture/video_device_ops.h"

// Makes and starts the camera of one IP camera list entry, drawing into preview control
// `previewId` of `previewWindow`, without waiting for the camera to answer; none leaves the entry
// out. An empty maker connects no IP camera.
using IPCameraFactory = std::function<std::unique_ptr<CCaptureDevice>(
    const IPCameraSettings& settings, ui::Dialog& previewWindow, int previewId)>;

class CameraTableBuilder {
 public:
  static constexpr int kFirstPreview = 1301;
  static constexpr int kRecordingBoxes = 4;
  // Local devices are opened only while the table holds fewer cameras than this.
  static constexpr int kMaxLocalTableSize = 4;
  static constexpr unsigned kFirstDeviceCommand = 32777;
  static constexpr float kMotionBaseThreshold = 0.03f;

  CameraTableBuilder(CameraTable& table, CameraOwner& owner, VideoDeviceOps& devices,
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

  // A device's identity: where it is attached with its name; empty when the device does not
  // say where it is attached.
  static std::string DevicePath(const VideoNode& node);

 private:
  void PrepareCamera(CCaptureDevice& camera, std::string name);
  bool IsCameraName(const std::string& name) const;

  CameraTable& table_;
  CameraOwner& owner_;
  VideoDeviceOps& devices_;
  IPCameraFactory ipCameras_;
};
