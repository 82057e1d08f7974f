// The window a camera's live picture fills the screen in (template 190). What the user
// does there goes to the camera's preview as if done on it: Enter and Esc to the window that
// holds the preview, a double-click to the preview control, so the main window's own
// full-screen handling ends the view.
#pragma once

#include "ui/dialog.h"

class CFullScreenWindow final : public ui::Dialog {
 public:
  CFullScreenWindow(ui::Dialog& previewWindow, int previewId);

 protected:
  void OnOK() override;
  void OnCancel() override;

 private:
  ui::Dialog& previewWindow_;
  const int previewId_;
};
