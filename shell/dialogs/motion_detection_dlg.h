// The motion detection sensitivity dialog: a trackbar from 0 (low) to 100 (high).
#pragma once

#include "ui/dialog.h"

class CMotionDetectionDlg : public ui::Dialog {
 public:
  explicit CMotionDetectionDlg(ui::Dialog* owner = nullptr);

  int m_motionSensitivity = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};
