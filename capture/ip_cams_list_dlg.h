// The "IP cameras list" dialog: works directly on the main window's IP camera list. Add, Edit
// and Delete change the list and save it at once; the rows are filled again after Add and Edit
// (not after a save that failed), while Delete takes out its row alone, so the other rows keep
// their "No." until the next refill.
#pragma once

#include <functional>

#include "capture/ip_camera_list.h"
#include "ui/dialog.h"

// Writes the IP camera list to the settings key; false, after telling the user, when the key
// cannot be opened.
using SaveIPCamerasCallback = std::function<bool(const IPCameraList& cameras)>;

class CIPCamsListDlg : public ui::Dialog {
 public:
  CIPCamsListDlg(IPCameraList& cameras, SaveIPCamerasCallback save, ui::Dialog* owner = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  void FillList();
  void OnAdd();
  void OnEdit();
  void OnDelete();

  IPCameraList& m_cameras;
  const SaveIPCamerasCallback m_save;
};

// Adds `camera` to the list; false after the "Maximum number of IP cameras exceeded." box when
// the list is full.
bool AddIPCameraOrTell(IPCameraList& cameras, const IPCameraSettings& camera);
