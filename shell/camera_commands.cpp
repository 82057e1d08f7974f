#include "shell/camera_commands.h"

#include "shell/rs_server_dlg.h"

namespace {

constexpr int kFirstPreview = 1301;
constexpr int kLastPreviewNotice = 1316;

}  // namespace

CCameraCommands::CCameraCommands(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CCameraCommands::Register(ui::MessageTable& table) {
  table.OnControl(ui::STN_DBLCLK, kFirstPreview, kLastPreviewNotice,
                  [this](int id) { OnPreviewDoubleClick(id); });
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
  cameras.m_cameras[static_cast<std::size_t>(camera)]->ToggleFullScreen();
  m_fullScreen = !m_fullScreen;
}
