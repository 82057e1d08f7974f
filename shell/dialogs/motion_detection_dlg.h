// The motion detection sensitivity dialog: a trackbar from 0 (low) to 100 (high).
#pragma once

#include "ui/dialog.h"

class CMotionDetectionDlg : public ui::Dialog {
 public:
  static constexpr int IDC_MOTION_SENSITIVITY = 1010;

  explicit CMotionDetectionDlg(ui::Dialog* owner = nullptr);

  int m_motionSensitivity = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};
