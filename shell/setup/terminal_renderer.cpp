#include "shell/setup/terminal_renderer.h"

#include "shell/setup/dialog_forms.h"
#include "ui/dialog.h"

namespace {

// Nothing is drawn: the terminal shows a dialog's texts and questions while it runs modally.
// No dialog of the set-up runs a timer.
class TerminalView final : public ui::WindowView {
 public:
  TerminalView(ui::Dialog& dialog, Terminal& terminal) : dialog_(dialog), terminal_(terminal) {}

  void Show(bool) override {}
  void SetMinimized(bool) override {}
  void RunModalLoop() override { PlayInTerminal(dialog_, terminal_); }
  void EndModalLoop() override {}
  void ControlChanged(const ui::Control&, ui::ControlChange) override {}
  void MenuChanged() override {}
  void CaptionChanged() override {}
  void StartTimer(ui::UINT, std::uint32_t) override {}
  void StopTimer(ui::UINT) override {}

 private:
  ui::Dialog& dialog_;
  Terminal& terminal_;
};

}  // namespace

TerminalRenderer::TerminalRenderer(Terminal& terminal)
    : terminal_(terminal), previous_(ui::InstallRenderer(this)) {}

TerminalRenderer::~TerminalRenderer() { ui::InstallRenderer(previous_); }

std::unique_ptr<ui::WindowView> TerminalRenderer::CreateView(ui::Dialog& dialog) {
  return std::make_unique<TerminalView>(dialog, terminal_);
}
