#include "shell/camera_commands.h"

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"

CCameraCommands::CCameraCommands(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CCameraCommands::Register(ui::MessageTable& table) {
  table.OnControl(ui::STN_DBLCLK, resources::IDC_PREVIEW, resources::IDC_LAST_PREVIEW_NOTICE,
                  [this](int id) { OnPreviewDoubleClick(id); });
  table.OnCommand(resources::ID_ADD_IP_CAMERA, [this] { OnAddIPCamera(); });
  table.OnCommand(resources::ID_IP_CAMERAS_LIST, [this] { OnIPCamerasList(); });
}

void CCameraCommands::ShowCameras(int count, const std::optional<std::vector<std::string>>& localDevices) {
  for (int i = 0; i < resources::kPreviewCells; ++i) {
    const int box = resources::IDC_ENABLE_RECORDING + i;
    if (m_dlg.HasItem(box)) m_dlg.EnableItem(box, i < count);
  }
  ui::Menu* bar = m_dlg.GetMenu();
  ui::Menu* menu = bar ? bar->GetSubMenu(resources::kDevicesMenuPosition) : nullptr;
  if (!menu || !localDevices) return;
  for (int n = menu->GetMenuItemCount(); n > 0; --n) menu->DeleteItem(0);
  int command = resources::ID_FIRST_DEVICE;
  for (const std::string& name : *localDevices) menu->AppendItem(name, command++);
}

void CCameraCommands::RebuildCameras() {
  m_dlg.Core().RebuildCameras();
  m_dlg.ShowEvents();
}

void CCameraCommands::OnAddIPCamera() {
  CIPCamEditDlg edit(&m_dlg);
  if (edit.DoModal() != resources::IDOK) return;
  IPCameraList cameras = *m_dlg.Core().IPCameras();
  if (!AddIPCameraOrTell(cameras, edit.Settings())) {
    m_dlg.ShowEvents();
    return;
  }
  m_dlg.Core().ReplaceIPCameras(cameras);
  m_dlg.Core().SaveSettings();
  RebuildCameras();
}

void CCameraCommands::OnIPCamerasList() {
  IPCameraList cameras = *m_dlg.Core().IPCameras();
  CIPCamsListDlg list(
      cameras,
      [this](const IPCameraList& changed) {
        m_dlg.Core().ReplaceIPCameras(changed);
        const bool saved = m_dlg.Core().SaveIPCameras();
        m_dlg.ShowEvents();
        return saved;
      },
      &m_dlg);
  list.DoModal();
  RebuildCameras();
}

void CCameraCommands::LeaveFullScreen() {
  CameraTable& cameras = m_dlg.Core().Cameras();
  for (int i = 0; i < cameras.CameraCount(); ++i) {
    cameras.WithCamera(i, [](CCaptureDevice& camera) { camera.SetFullScreen(false); });
  }
  m_fullScreen = false;
}

void CCameraCommands::LeaveFirstCameraFullScreen() {
  m_dlg.Core().Cameras().WithCamera(0, [](CCaptureDevice& camera) { camera.SetFullScreen(false); });
}

void CCameraCommands::OnPreviewDoubleClick(int id) {
  CameraTable& cameras = m_dlg.Core().Cameras();
  const int camera = id - resources::IDC_PREVIEW;
  if (camera < 0 || camera >= cameras.CameraCount()) return;
  if (m_dlg.Dvr().RefusesFullScreen()) return;
  cameras.WithCamera(camera, [](CCaptureDevice& c) { c.ToggleFullScreen(); });
  m_fullScreen = !m_fullScreen;
}
