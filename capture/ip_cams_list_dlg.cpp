#include "capture/ip_cams_list_dlg.h"

#include <string>

#include "capture/ip_cam_edit_dlg.h"
#include "platform/message_box.h"
#include "resources/resource_ids.h"

bool AddIPCameraOrTell(IPCameraList& cameras, const IPCameraSettings& camera) {
  try {
    cameras.AddIPCamera(camera);
    return true;
  } catch (const IPCameraListError& e) {
    ServerMessageBox("%s", e.what());
    return false;
  }
}

CIPCamsListDlg::CIPCamsListDlg(IPCameraList& cameras, SaveIPCamerasCallback save, ui::Dialog* owner)
    : Dialog(resources::IDD_IPCAMS_LIST, owner), m_cameras(cameras), m_save(std::move(save)) {
  Messages().OnCommand(resources::IDC_IPCAM_ADD, [this] { OnAdd(); });
  Messages().OnCommand(resources::IDC_IPCAM_EDIT, [this] { OnEdit(); });
  Messages().OnCommand(resources::IDC_IPCAM_DELETE, [this] { OnDelete(); });
}

bool CIPCamsListDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ui::Control& list = Item(resources::IDC_IPCAM_LIST);
  list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
  list.InsertColumn(0, "No.", ui::ColumnAlign::Right, 32);
  list.InsertColumn(1, "Server name", ui::ColumnAlign::Left, 192);
  list.InsertColumn(2, "Port", ui::ColumnAlign::Left, 64);
  list.InsertColumn(3, "Login", ui::ColumnAlign::Left, 92);
  FillList();
  return true;
}

void CIPCamsListDlg::FillList() {
  ui::Control& list = Item(resources::IDC_IPCAM_LIST);
  list.DeleteAllItems();
  for (int i = 0; i < m_cameras.Count(); ++i) {
    const IPCameraSettings& camera = m_cameras[i];
    const int row = list.InsertItem(i, std::to_string(i + 1));
    list.SetItemText(row, 1, camera.server);
    list.SetItemText(row, 2, std::to_string(camera.port));
    list.SetItemText(row, 3, camera.login);
  }
}

void CIPCamsListDlg::OnAdd() {
  CIPCamEditDlg edit(this);
  if (edit.DoModal() == resources::IDOK) {
    if (!AddIPCameraOrTell(m_cameras, edit.Settings())) return;
    if (!m_save(m_cameras)) return;
  }
  FillList();
}

void CIPCamsListDlg::OnEdit() {
  const int row = Item(resources::IDC_IPCAM_LIST).GetNextSelected();
  if (row < 0 || row >= m_cameras.Count()) return;
  CIPCamEditDlg edit(this);
  edit.SetSettings(m_cameras[row]);
  if (edit.DoModal() == resources::IDOK) {
    IPCameraSettings changed = edit.Settings();
    // A stored password that could not be opened stays stored until a new one is typed.
    changed.unreadablePassword = m_cameras[row].unreadablePassword;
    m_cameras[row] = changed;
    if (!m_save(m_cameras)) return;
  }
  FillList();
}

void CIPCamsListDlg::OnDelete() {
  ui::Control& list = Item(resources::IDC_IPCAM_LIST);
  const int row = list.GetNextSelected();
  if (row < 0 || row >= m_cameras.Count()) return;
  list.DeleteItem(row);
  m_cameras.RemoveIPCamera(row);
  m_save(m_cameras);
}
