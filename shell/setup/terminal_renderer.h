// The renderer of the terminal set-up: a modal dialog is played in the terminal by its form
// (dialog_forms.h) instead of being drawn. Installed for its lifetime; one thread.
#pragma once

#include "shell/setup/terminal.h"
#include "ui/renderer.h"

class TerminalRenderer final : public ui::Renderer {
 public:
  explicit TerminalRenderer(Terminal& terminal);
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  std::unique_ptr<ui::WindowView> CreateView(ui::Dialog& dialog) override;

 private:
  Terminal& terminal_;
  ui::Renderer* previous_;
};
