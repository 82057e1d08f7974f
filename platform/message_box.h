// Message boxes: one interface for every box the program shows, so the window toolkit shows
// them and tests record and answer them.
#pragma once

#include <string>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, YesNo, OkCancel };
// The answers, with the values of the Windows dialog ids.
enum MessageAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box and blocks the calling thread (only it) until it is answered.
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// The service in use. Until a window toolkit installs its own, boxes are written to standard
// error and answered with their first button.
MessageBoxService& CurrentMessageBoxes();
// Installs a service (nullptr restores the default); returns the previous one.
MessageBoxService* InstallMessageBoxes(MessageBoxService* service);

int ShowMessageBox(const MessageBoxRequest& request);

}  // namespace platform

// The error box every part of the program uses: printf-style text of at most 1023 characters
// (longer output is cut), caption "Orvelo Server Message", error icon, OK button, no owner.
int ServerMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
