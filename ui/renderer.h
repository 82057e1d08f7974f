// The seam between the toolkit-neutral dialogs and what shows them: a renderer makes one view
// per open window; the view shows the window's state and runs its modal loop and its timers.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/control.h"
#include "ui/window_messages.h"

namespace ui {

class Dialog;

class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual void Show(bool visible) = 0;
  virtual void SetMinimized(bool minimized) = 0;
  // Returns once the dialog has ended (at once when it already has).
  virtual void RunModalLoop() = 0;
  virtual void EndModalLoop() = 0;
  // From the window's thread, and for pictures from any thread.
  virtual void ControlChanged(const Control& control, ControlChange change) = 0;
  virtual void MenuChanged() = 0;
  virtual void CaptionChanged() = 0;
  // The view calls Dialog::Dispatch(WM_TIMER, id, 0) every `periodMs` until stopped.
  virtual void StartTimer(UINT id, std::uint32_t periodMs) = 0;
  virtual void StopTimer(UINT id) = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::unique_ptr<WindowView> CreateView(Dialog& dialog) = 0;
};

// The renderer in use, or nullptr; windows cannot open without one.
Renderer* CurrentRenderer();
// Installs a renderer (nullptr removes it); returns the previous one.
Renderer* InstallRenderer(Renderer* renderer);

}  // namespace ui
