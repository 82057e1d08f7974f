#include "shell/dialogs/motion_detection_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

CMotionDetectionDlg::CMotionDetectionDlg(ui::Dialog* owner)
    : Dialog(resources::IDD_MOTION_DETECTION, owner) {}

bool CMotionDetectionDlg::OnInitDialog() {
  // The range first, so the exchange that follows places the thumb inside it.
  Item(resources::IDC_MOTION_SENSITIVITY).SetRange(0, 100);
  return Dialog::OnInitDialog();
}

void CMotionDetectionDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Slider(dx, resources::IDC_MOTION_SENSITIVITY, m_motionSensitivity);
}
