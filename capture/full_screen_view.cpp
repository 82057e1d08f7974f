#include "capture/full_screen_view.h"

#include "platform/message_box.h"
#include "resources/resource_ids.h"

FullScreenView::~FullScreenView() { Detach(); }

void FullScreenView::Attach(ui::Dialog& previewWindow, int previewId) {
  std::lock_guard lock(mutex_);
  owner_ = &previewWindow;
  previewId_ = previewId;
}

void FullScreenView::Detach() {
  std::unique_ptr<CFullScreenWindow> fullScreen;
  {
    std::lock_guard lock(mutex_);
    fullScreen = std::move(fullScreen_);
    fullScreenMode_ = false;
    owner_ = nullptr;
  }
  if (fullScreen) fullScreen->DestroyWindow();
}

void FullScreenView::Draw(std::shared_ptr<const resources::Bitmap> bitmap) {
  std::lock_guard lock(mutex_);
  if (fullScreenMode_ && fullScreen_) {
    fullScreen_->SetDlgItemPicture(resources::IDC_FULL_SCREEN_PICTURE, std::move(bitmap));
  } else if (owner_) {
    owner_->SetDlgItemPicture(previewId_, std::move(bitmap));
  }
}

HRESULT FullScreenView::GetFullScreenMode(bool& on) {
  std::lock_guard lock(mutex_);
  on = fullScreenMode_;
  return owner_ ? S_OK : E_FAIL;
}

HRESULT FullScreenView::SetFullScreen(bool on, bool running) {
  if (on && !running) return E_FAIL;
  // Only this thread changes the owner and the window; the lock keeps them from Draw.
  if (!owner_) return S_OK;
  if (on && !fullScreen_) {
    auto window = std::make_unique<CFullScreenWindow>(*owner_, previewId_);
    if (!window->Create()) return S_OK;
    std::lock_guard lock(mutex_);
    fullScreen_ = std::move(window);
  }
  if (on && owner_->HasItem(previewId_)) {
    // A camera that draws seldom (a network camera, once a second) would show NO VIDEO until its
    // next picture.
    const ui::PictureContent shown = owner_->Item(previewId_).GetPicture();
    if (shown.stretch && shown.image) fullScreen_->SetDlgItemPicture(resources::IDC_FULL_SCREEN_PICTURE, shown.image);
  }
  {
    std::lock_guard lock(mutex_);
    fullScreenMode_ = on;
  }
  if (fullScreen_) fullScreen_->ShowWindow(on);
  return S_OK;
}

void FullScreenView::ToggleFullScreen(bool running) {
  bool on = false;
  HRESULT hr = GetFullScreenMode(on);
  if (FAILED(hr)) ServerMessageBox("Failed to get fullscreen mode!  hr=0x%x", static_cast<unsigned>(hr));
  hr = SetFullScreen(!on, running);
  if (FAILED(hr)) ServerMessageBox("Failed to switch fullscreen mode!  hr=0x%x", static_cast<unsigned>(hr));
}
