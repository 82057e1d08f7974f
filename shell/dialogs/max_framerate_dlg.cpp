#include "shell/dialogs/max_framerate_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

namespace {
constexpr int kMillisecondsPerSecond = 1000;
}  // namespace

CMaxFramerateDlg::CMaxFramerateDlg(ui::Dialog* owner)
    : Dialog(resources::IDD_MAX_FRAMERATE, owner) {}

void CMaxFramerateDlg::DoDataExchange(ui::DataExchange& dx) {
  if (!dx.SaveAndValidate()) {
    if (m_maxFrameRate <= 0) {
      SetDlgItemText(resources::IDC_MAX_FRAMERATE, "");
      return;
    }
    int shown = kMillisecondsPerSecond / m_maxFrameRate;
    ui::DDX_Text(dx, resources::IDC_MAX_FRAMERATE, shown);
    return;
  }
  int framesPerSecond = 0;
  ui::DDX_Text(dx, resources::IDC_MAX_FRAMERATE, framesPerSecond);
  ui::DDV_MinMaxInt(dx, framesPerSecond, kLowestFramesPerSecond, kHighestFramesPerSecond);
  m_maxFrameRate = kMillisecondsPerSecond / framesPerSecond;
}
