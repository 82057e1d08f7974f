#include "shell/dialogs/about_dlg.h"

#include "resources/resource_ids.h"

CAboutDlg::CAboutDlg(ui::Dialog* owner) : Dialog(resources::IDD_ABOUTBOX, owner) {}
