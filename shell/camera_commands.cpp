#include "shell/camera_commands.h"

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "capture/ip_capture_device.h"
#include "capture/v4l2_device_ops.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"

namespace {

constexpr int kFirstPreview = 1301;
constexpr int kLastPreviewNotice = 1316;
constexpr int kFirstRecordingBox = 1101;
// "DS &Devices", the fourth item of the menu bar.
constexpr int kDevicesMenuPosition = 3;
constexpr int ID_ADD_IP_CAMERA = 32798;
constexpr int ID_IP_CAMERAS_LIST = 32800;

}  // namespace

CCameraCommands::CCameraCommands(CRSServerDlg& dlg)
    : m_devices(&V4L2DeviceOps::Instance()), m_ipCameraFactory(CIPCaptureDevice::Connect), m_dlg(dlg) {}

void CCameraCommands::Register(ui::MessageTable& table) {
  table.OnControl(ui::STN_DBLCLK, kFirstPreview, kLastPreviewNotice,
                  [this](int id) { OnPreviewDoubleClick(id); });
  table.OnCommand(ID_ADD_IP_CAMERA, [this] { OnAddIPCamera(); });
  table.OnCommand(ID_IP_CAMERAS_LIST, [this] { OnIPCamerasList(); });
}

void CCameraCommands::OnAddIPCamera() {
  CIPCamEditDlg edit(&m_dlg);
  if (edit.DoModal() != resources::IDOK) return;
  if (!AddIPCameraOrTell(m_dlg.m_ipCameras, edit.Settings())) return;
  m_dlg.SaveSettings();
  RebuildCameras();
}

void CCameraCommands::OnIPCamerasList() {
  CIPCamsListDlg list(m_dlg.m_ipCameras, [](const IPCameraList& cameras) { return SaveIPCameras(cameras); },
                      &m_dlg);
  list.DoModal();
  RebuildCameras();
}

CameraTableBuilder CCameraCommands::Builder() {
  return CameraTableBuilder(m_dlg.m_cameraTable, *this, *m_devices, m_ipCameraFactory);
}

HRESULT CCameraCommands::InitCameras() { return Builder().InitCameras(); }

void CCameraCommands::StopDevices() { Builder().StopDevices(); }

void CCameraCommands::RebuildCameras() {
  m_dlg.m_dvr.Controls().WhileCamerasChange([this] { Builder().RebuildCameras(); });
}

ui::Dialog& CCameraCommands::PreviewWindow() { return m_dlg; }

void CCameraCommands::InformationBox(const std::string& text, const std::string& caption) {
  m_dlg.MessageBox(text, caption, platform::MessageIcon::Information);
}

ui::Menu* CCameraCommands::DevicesMenu() {
  ui::Menu* menu = m_dlg.GetMenu();
  return menu ? menu->GetSubMenu(kDevicesMenuPosition) : nullptr;
}

void CCameraCommands::EnableRecordingBox(int camera, bool enabled) {
  if (m_dlg.HasItem(kFirstRecordingBox + camera)) m_dlg.EnableItem(kFirstRecordingBox + camera, enabled);
}

std::int32_t CCameraCommands::MotionSensitivity() {
  std::lock_guard lock(m_dlg.m_settingsLock);
  return m_dlg.m_settings.MotionDetectionSensibility;
}

const IPCameraList& CCameraCommands::IPCameras() { return m_dlg.m_ipCameras; }

void CCameraCommands::LeaveFullScreen() {
  const CameraTable& cameras = m_dlg.m_cameraTable;
  for (int i = 0; i < cameras.m_cameraCount; ++i) {
    cameras.m_cameras[static_cast<std::size_t>(i)]->SetFullScreen(false);
  }
  m_fullScreen = false;
}

void CCameraCommands::LeaveFirstCameraFullScreen() {
  const CameraTable& cameras = m_dlg.m_cameraTable;
  if (cameras.m_cameraCount > 0) cameras.m_cameras[0]->SetFullScreen(false);
}

void CCameraCommands::OnPreviewDoubleClick(int id) {
  const CameraTable& cameras = m_dlg.m_cameraTable;
  const int camera = id - kFirstPreview;
  if (camera < 0 || camera >= cameras.m_cameraCount) return;
  if (m_dlg.m_dvr.Controls().RefusesFullScreen()) return;
  cameras.m_cameras[static_cast<std::size_t>(camera)]->ToggleFullScreen();
  m_fullScreen = !m_fullScreen;
}
