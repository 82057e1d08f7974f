// The scripted renderer: windows without a screen, for tests that play the user. Control state
// lives in the dialogs themselves; this renderer runs modal dialogs by playing what the test
// queued for them, drives window timers from a virtual clock, and pumps the windows' queues.
// Use it on one thread: the test's thread is every window's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/renderer.h"
#include "ui/user_input.h"

namespace ui {

class ScriptedRenderer;

// The user in front of one window. Each action pumps the windows' queues afterwards, as the
// event loop would.
class ScriptedUser {
 public:
  ScriptedUser(ScriptedRenderer& renderer, Dialog& dialog) : renderer_(renderer), dialog_(dialog) {}

  Dialog& Window() { return dialog_; }
  bool IsOpen() const;
  int Result() const;

  bool Click(int id);
  bool Type(int id, const std::string& text);
  bool DoubleClick(int id);
  bool ScrollStep(int id, UINT code);
  bool DragThumb(int id, int pos);
  bool SelectRow(int id, int row);
  bool SelectComboItem(int id, int index);
  bool ChooseMenu(UINT id);
  bool ChooseSystemMenu(UINT id);
  bool PressEnter();
  bool PressEscape();
  bool CloseBox();

 private:
  bool After(bool done);
  ScriptedRenderer& renderer_;
  Dialog& dialog_;
};

class ScriptedRenderer final : public Renderer {
 public:
  using Play = std::function<void(ScriptedUser&)>;

  // Installs itself as the renderer for its lifetime.
  ScriptedRenderer();
  ~ScriptedRenderer() override;

  std::unique_ptr<WindowView> CreateView(Dialog& dialog) override;

  // What the user does in the next modal dialog of this template; queued plays are used in
  // order. A modal dialog still open when its play is over, or one that opens with no play
  // queued, is ended with -1 and reported by Unexpected().
  void WhenModal(int templateId, Play play);
  // The modal dialogs that were not played to their end, as "<template>: <what happened>".
  const std::vector<std::string>& Unexpected() const { return unexpected_; }
  std::size_t PendingPlays() const { return plays_.size(); }

  // Opens `dialog` as a modal dialog whose loop the test runs itself (a main window): its
  // initialisation runs now; once it ends, the next action closes it as DoModal would.
  // False when it cannot open.
  bool Start(Dialog& dialog);
  ScriptedUser User(Dialog& dialog) { return ScriptedUser(*this, dialog); }

  // Handles every message waiting in the application's queue and in any open window, including
  // those sent by other threads; returns how many. Closes started dialogs that have ended.
  int PumpAll();

  // Moves the virtual clock forward, firing every timer that falls due on the way in time order
  // (each at its due time, with the queues pumped after it).
  void AdvanceMs(std::uint32_t milliseconds);
  std::uint64_t NowMs() const { return nowMs_; }
  // Told of every step of the virtual clock (milliseconds), so a test can move other clocks along.
  void OnTimeAdvance(std::function<void(std::uint32_t)> listener) { timeListener_ = std::move(listener); }
  // The period of a running timer of `dialog`; 0 when it does not run.
  std::uint32_t TimerPeriod(const Dialog& dialog, UINT id) const;

 private:
  class View;
  friend class View;
  struct Timer {
    Dialog* dialog;
    UINT id;
    std::uint32_t period;
    std::uint64_t due;
    std::uint64_t order;
  };
  struct QueuedPlay {
    int templateId;
    Play play;
  };

  void RunModal(Dialog& dialog);
  void MoveClock(std::uint64_t to);

  Renderer* previous_;
  std::vector<View*> views_;
  std::vector<Dialog*> started_;
  std::deque<QueuedPlay> plays_;
  std::vector<std::string> unexpected_;
  std::vector<Timer> timers_;
  std::uint64_t timerOrder_ = 0;
  std::uint64_t nowMs_ = 0;
  std::function<void(std::uint32_t)> timeListener_;
};

}  // namespace ui
