#include "shell/camera_commands.h"

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"

namespace {

constexpr int kFirstPreview = 1301;
constexpr int kLastPreviewNotice = 1316;
constexpr int ID_ADD_IP_CAMERA = 32798;
constexpr int ID_IP_CAMERAS_LIST = 32800;

}  // namespace

CCameraCommands::CCameraCommands(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CCameraCommands::Register(ui::MessageTable& table) {
  table.OnControl(ui::STN_DBLCLK, kFirstPreview, kLastPreviewNotice,
                  [this](int id) { OnPreviewDoubleClick(id); });
  table.OnCommand(ID_ADD_IP_CAMERA, [this] { OnAddIPCamera(); });
  table.OnCommand(ID_IP_CAMERAS_LIST, [this] { OnIPCamerasList(); });
}

void CCameraCommands::RebuildCameras() {
  m_dlg.m_cameraTable.StopDevices();
  m_dlg.m_cameraTable.DeleteCameras();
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
