// One open window on Qt: a top-level widget holding the menu bar and one widget per control,
// kept in step with the dialog's state, feeding the user's input back to the dialog, running
// its modal loop and timers, and pumping its message queue from the Qt event loop.
#pragma once

#include <QEventLoop>
#include <QRect>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "ui/renderer.h"

class QDialog;
class QMenu;
class QMenuBar;
class QTimer;
class QWidget;

namespace ui {
class Menu;
}

namespace ui::qt {

class QtRenderer;

class QtWindow final : public WindowView {
 public:
  QtWindow(QtRenderer& renderer, Dialog& dialog);
  ~QtWindow() override;

  QWidget* Widget() const;
  QWidget* ControlWidget(int id) const;

  void Show(bool visible) override;
  void SetMinimized(bool minimized) override;
  void RunModalLoop() override;
  void EndModalLoop() override;
  void ControlChanged(const Control& control, ControlChange change) override;
  void MenuChanged() override;
  void CaptionChanged() override;
  void StartTimer(UINT id, std::uint32_t periodMs) override;
  void StopTimer(UINT id) override;

 private:
  class Frame;
  struct PumpState {
    std::mutex mutex;
    QObject* context = nullptr;
    std::atomic<bool> scheduled{false};
  };

  void BuildControls();
  QWidget* MakeWidget(Control& control);
  void ApplyColours(QWidget* widget, int id, bool fill);
  void Refresh(const Control& control);
  void FillMenu(QMenu* target, const Menu& menu, bool system);
  void ShowSystemMenu(const QPoint& at);
  // A full-screen window's controls cover the whole of it.
  void FillScreen();

  QtRenderer& renderer_;
  Dialog& dialog_;
  std::unique_ptr<Frame> frame_;
  const bool fullScreen_;
  QWidget* client_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QRect menuBarArea_;
  std::map<const Control*, QWidget*> widgets_;
  std::map<UINT, QTimer*> timers_;
  QEventLoop loop_;
  std::shared_ptr<PumpState> pump_;
};

}  // namespace ui::qt
