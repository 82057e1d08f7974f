#include "capture/full_screen_window.h"

#include "resources/resource_ids.h"
#include "ui/user_input.h"

CFullScreenWindow::CFullScreenWindow(ui::Dialog& previewWindow, int previewId)
    : ui::Dialog(resources::IDD_FULL_SCREEN, &previewWindow),
      previewWindow_(previewWindow),
      previewId_(previewId) {
  Messages().OnControl(ui::STN_DBLCLK, resources::IDC_FULL_SCREEN_PICTURE, resources::IDC_FULL_SCREEN_PICTURE,
                       [this](int) { ui::user::DoubleClick(previewWindow_, previewId_); });
}

void CFullScreenWindow::OnOK() { ui::user::PressEnter(previewWindow_); }

void CFullScreenWindow::OnCancel() { ui::user::PressEscape(previewWindow_); }
