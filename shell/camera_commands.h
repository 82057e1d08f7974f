// The main window's camera commands: filling and emptying the camera table (with the "DS
// &Devices" menu and the "Enable Recording" boxes); the full-screen view of a camera, switched
// by a double click on its preview window and left by Enter, Esc or a system command; the "IP
// Cameras" menu, whose changes to the IP camera list are followed by RebuildCameras.
#pragma once

#include "capture/camera_owner.h"
#include "capture/camera_table_builder.h"
#include "capture/video_device_ops.h"
#include "ui/message_table.h"

class CRSServerDlg;

class CCameraCommands final : public CameraOwner {
 public:
  explicit CCameraCommands(CRSServerDlg& dlg);

  // Routes the preview windows' double clicks, the "IP Cameras" menu and the network cameras'
  // messages here.
  void Register(ui::MessageTable& table);

  // The camera table's operations; see CameraTableBuilder.
  HRESULT InitCameras();
  void StopDevices();
  // After the IP camera list was changed.
  void RebuildCameras();

  // True while a camera's full-screen view was switched on from this window.
  bool FullScreen() const { return m_fullScreen; }
  // Every camera leaves its full-screen view.
  void LeaveFullScreen();
  // Camera 0 leaves its full-screen view, the flag unchanged (before any system command).
  void LeaveFirstCameraFullScreen();

  // What the table is filled from: the local devices' operations (V4L2 unless a test hands
  // others) and the maker of IP cameras (CIPCaptureDevice unless a test hands another).
  VideoDeviceOps* m_devices;
  IPCameraFactory m_ipCameraFactory;

  // CameraOwner.
  ui::Dialog& PreviewWindow() override;
  void InformationBox(const std::string& text, const std::string& caption) override;
  ui::Menu* DevicesMenu() override;
  void EnableRecordingBox(int camera, bool enabled) override;
  std::int32_t MotionSensitivity() override;
  const IPCameraList& IPCameras() override;

 private:
  CameraTableBuilder Builder();
  void OnPreviewDoubleClick(int id);
  // "Add &IP Camera": the settings dialog; on OK the camera joins the list, the settings are
  // saved and the cameras rebuilt.
  void OnAddIPCamera();
  // "&List": the list dialog, then the cameras rebuilt, whichever way it closed.
  void OnIPCamerasList();

  CRSServerDlg& m_dlg;
  bool m_fullScreen = false;
};
