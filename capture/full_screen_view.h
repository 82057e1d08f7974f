// Where a camera's live picture goes: its preview control in the window that holds it, or, while
// the camera is shown full screen, the full-screen window (template 190) the view opens the
// first time. Local and network cameras share it, so both go full screen alike.
#pragma once

#include <memory>
#include <mutex>

#include "capture/full_screen_window.h"
#include "platform/result.h"
#include "resources/bitmap.h"
#include "ui/dialog.h"

class FullScreenView {
 public:
  FullScreenView() = default;
  FullScreenView(const FullScreenView&) = delete;
  FullScreenView& operator=(const FullScreenView&) = delete;
  ~FullScreenView();

  // The window's thread: the preview control pictures go to.
  void Attach(ui::Dialog& previewWindow, int previewId);
  // The window's thread: closes the full-screen window and forgets the preview; nothing is drawn
  // afterwards.
  void Detach();

  // Any thread, without waiting for the window's thread: shows the picture in the full-screen
  // window while full-screen mode is on, else in the preview. Nothing without a preview.
  void Draw(std::shared_ptr<const resources::Bitmap> bitmap);

  // The window's thread. On needs a running camera (E_FAIL otherwise, nothing changes). The
  // full-screen window starts with the picture the preview shows. Without a screen to open the
  // window on, or without a preview, the picture stays where it is; the result is S_OK.
  HRESULT SetFullScreen(bool on, bool running);
  // The window's thread: switches, with the messages of a failure.
  void ToggleFullScreen(bool running);

  // The full-screen window once it was opened; nullptr before and after Detach.
  CFullScreenWindow* Window() { return fullScreen_.get(); }

 private:
  HRESULT GetFullScreenMode(bool& on);

  std::mutex mutex_;
  ui::Dialog* owner_ = nullptr;
  int previewId_ = 0;
  std::unique_ptr<CFullScreenWindow> fullScreen_;
  bool fullScreenMode_ = false;
};
