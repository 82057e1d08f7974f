// The "Connecting..." window: a small topmost window with a progress bar, shown while a
// streaming thread tries to reach the relay.
#pragma once

#include "ui/dialog.h"

class CInfoDlg : public ui::Dialog {
 public:
  CInfoDlg();
};
