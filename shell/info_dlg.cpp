#include "shell/info_dlg.h"

#include "resources/resource_ids.h"

CInfoDlg::CInfoDlg() : ui::Dialog(resources::IDD_INFO) {}
