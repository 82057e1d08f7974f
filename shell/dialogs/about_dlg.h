// The About box: the program's icon, its name and version, and OK.
#pragma once

#include "ui/dialog.h"

class CAboutDlg : public ui::Dialog {
 public:
  explicit CAboutDlg(ui::Dialog* owner = nullptr);
};
