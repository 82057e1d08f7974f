#include "shell/setup/terminal_message_boxes.h"

#include "shell/setup/questions.h"

TerminalMessageBoxes::TerminalMessageBoxes(Terminal& terminal)
    : terminal_(terminal), previous_(platform::InstallMessageBoxes(this)) {}

TerminalMessageBoxes::~TerminalMessageBoxes() { platform::InstallMessageBoxes(previous_); }

int TerminalMessageBoxes::Show(const platform::MessageBoxRequest& request) {
  std::string text = request.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  terminal_.Write(text + "\n");
  switch (request.buttons) {
    case platform::MessageButtons::Ok:
      return platform::IDOK;
    case platform::MessageButtons::YesNo: {
      const auto yes = AskYesNo(terminal_, "Your answer", std::nullopt);
      return yes && *yes ? platform::IDYES : platform::IDNO;
    }
    case platform::MessageButtons::OkCancel: {
      const auto ok = AskYesNo(terminal_, "OK", std::nullopt);
      return ok && *ok ? platform::IDOK : platform::IDCANCEL;
    }
  }
  return platform::IDCANCEL;
}
