#include "ui/scripted_renderer.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/dialog.h"

namespace ui {

class ScriptedRenderer::View final : public WindowView {
 public:
  View(ScriptedRenderer& renderer, Dialog& dialog) : renderer_(renderer), dialog_(dialog) {
    renderer_.views_.push_back(this);
  }
  ~View() override {
    auto& views = renderer_.views_;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // A started window destroyed before it ended is forgotten with its view.
    auto& started = renderer_.started_;
    started.erase(std::remove(started.begin(), started.end(), &dialog_), started.end());
    auto& timers = renderer_.timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.dialog == &dialog_; }),
                 timers.end());
  }

  Dialog& GetDialog() { return dialog_; }

  void Show(bool) override {}
  void SetMinimized(bool) override {}
  void RunModalLoop() override { renderer_.RunModal(dialog_); }
  void EndModalLoop() override {}
  void ControlChanged(const Control&, ControlChange) override {}
  void MenuChanged() override {}
  void CaptionChanged() override {}
  void StartTimer(UINT id, std::uint32_t periodMs) override {
    StopTimer(id);
    renderer_.timers_.push_back(
        Timer{&dialog_, id, periodMs, renderer_.nowMs_ + periodMs, renderer_.timerOrder_++});
  }
  void StopTimer(UINT id) override {
    auto& timers = renderer_.timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.dialog == &dialog_ && t.id == id; }),
                 timers.end());
  }

 private:
  ScriptedRenderer& renderer_;
  Dialog& dialog_;
};

ScriptedRenderer::ScriptedRenderer() : previous_(InstallRenderer(this)) {}

ScriptedRenderer::~ScriptedRenderer() { InstallRenderer(previous_); }

std::unique_ptr<WindowView> ScriptedRenderer::CreateView(Dialog& dialog) {
  return std::make_unique<View>(*this, dialog);
}

void ScriptedRenderer::WhenModal(int templateId, Play play) {
  plays_.push_back(QueuedPlay{templateId, std::move(play)});
}

void ScriptedRenderer::RunModal(Dialog& dialog) {
  const int id = dialog.TemplateId();
  if (dialog.HasEnded()) return;
  auto it = std::find_if(plays_.begin(), plays_.end(),
                         [id](const QueuedPlay& p) { return p.templateId == id; });
  if (it == plays_.end()) {
    unexpected_.push_back(std::to_string(id) + ": opened with nothing to play");
  } else {
    Play play = std::move(it->play);
    plays_.erase(it);
    ScriptedUser user(*this, dialog);
    play(user);
    if (dialog.HasEnded()) return;
    unexpected_.push_back(std::to_string(id) + ": left open");
  }
  dialog.EndDialog(-1);
}

bool ScriptedRenderer::Start(Dialog& dialog) {
  if (!dialog.OpenModal()) return false;
  started_.push_back(&dialog);
  PumpAll();
  return true;
}

int ScriptedRenderer::PumpAll() {
  int total = 0;
  for (;;) {
    int handled = 0;
    if (Application* app = Application::Current()) handled += app->Queue().PumpAll();
    const std::vector<View*> views = views_;
    for (View* view : views) {
      if (std::find(views_.begin(), views_.end(), view) == views_.end()) continue;
      handled += view->GetDialog().Queue().PumpAll();
    }
    for (auto it = started_.begin(); it != started_.end();) {
      Dialog* d = *it;
      if (d->IsWindow() && !d->HasEnded()) {
        ++it;
        continue;
      }
      it = started_.erase(it);
      if (d->IsWindow()) d->CloseModal();
    }
    total += handled;
    if (handled == 0) return total;
  }
}

void ScriptedRenderer::MoveClock(std::uint64_t to) {
  const std::uint64_t delta = to - nowMs_;
  nowMs_ = to;
  if (delta > 0 && timeListener_) timeListener_(static_cast<std::uint32_t>(delta));
}

void ScriptedRenderer::AdvanceMs(std::uint32_t milliseconds) {
  const std::uint64_t target = nowMs_ + milliseconds;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == timers_.end() || next->due > target) break;
    MoveClock(next->due);
    next->due = nowMs_ + next->period;
    next->order = timerOrder_++;
    Dialog* dialog = next->dialog;
    const UINT id = next->id;
    dialog->Dispatch(WM_TIMER, id, 0);
    PumpAll();
  }
  MoveClock(target);
}

std::uint32_t ScriptedRenderer::TimerPeriod(const Dialog& dialog, UINT id) const {
  for (const Timer& t : timers_) {
    if (t.dialog == &dialog && t.id == id) return t.period;
  }
  return 0;
}

bool ScriptedUser::IsOpen() const { return dialog_.IsWindow() && !dialog_.HasEnded(); }
int ScriptedUser::Result() const { return dialog_.Result(); }

bool ScriptedUser::After(bool done) {
  renderer_.PumpAll();
  return done;
}

bool ScriptedUser::Click(int id) { return After(user::Click(dialog_, id)); }
bool ScriptedUser::Type(int id, const std::string& text) { return After(user::Type(dialog_, id, text)); }
bool ScriptedUser::DoubleClick(int id) { return After(user::DoubleClick(dialog_, id)); }
bool ScriptedUser::ScrollStep(int id, UINT code) { return After(user::ScrollStep(dialog_, id, code)); }
bool ScriptedUser::DragThumb(int id, int pos) { return After(user::DragThumb(dialog_, id, pos)); }
bool ScriptedUser::SelectRow(int id, int row) { return After(user::SelectRow(dialog_, id, row)); }
bool ScriptedUser::SelectComboItem(int id, int index) {
  return After(user::SelectComboItem(dialog_, id, index));
}
bool ScriptedUser::ChooseMenu(UINT id) { return After(user::ChooseMenu(dialog_, id)); }
bool ScriptedUser::ChooseSystemMenu(UINT id) { return After(user::ChooseSystemMenu(dialog_, id)); }
bool ScriptedUser::PressEnter() { return After(user::PressEnter(dialog_)); }
bool ScriptedUser::PressEscape() { return After(user::PressEscape(dialog_)); }
bool ScriptedUser::CloseBox() { return After(user::CloseBox(dialog_)); }

}  // namespace ui
