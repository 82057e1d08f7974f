// Message boxes in the terminal: the box's text as it stands, and for a question the answer
// typed (no default is taken for the user). Installed for its lifetime.
#pragma once

#include "platform/message_box.h"
#include "shell/setup/terminal.h"

class TerminalMessageBoxes final : public platform::MessageBoxService {
 public:
  explicit TerminalMessageBoxes(Terminal& terminal);
  ~TerminalMessageBoxes() override;
  TerminalMessageBoxes(const TerminalMessageBoxes&) = delete;
  TerminalMessageBoxes& operator=(const TerminalMessageBoxes&) = delete;

  // Once the input has ended, a question is answered No (or Cancel), which changes nothing.
  int Show(const platform::MessageBoxRequest& request) override;

 private:
  Terminal& terminal_;
  platform::MessageBoxService* previous_;
};
