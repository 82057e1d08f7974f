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
  // The answer of the button that Enter presses; 0 for the first button.
  int defaultAnswer = 0;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box and blocks the calling thread (only it) until it is answered. Called only on
  // a thread for which OnBoxThread holds.
  virtual int Show(const MessageBoxRequest& request) = 0;
  // False on a thread that may not show boxes itself (a toolkit's boxes belong to its GUI
  // thread): such a thread's boxes wait until the box thread serves them (ServeMessageBoxes).
  virtual bool OnBoxThread() const { return true; }
  // Any thread: asks the box thread to call ServeMessageBoxes from its event loop.
  virtual void WakeBoxThread() {}
  // Box thread: ends every box being shown now, each answered with its default button.
  virtual void CloseShownBoxes() {}
};

// The answer of a box's default button: the one the request names, else its first one (OK,
// Yes, OK).
int DefaultAnswer(const MessageBoxRequest& request);

// A box as one line of a log: "caption: text", every line break of the text (with the blanks
// around it) one space, no blanks at either end.
std::string OneLineMessage(const MessageBoxRequest& request);

// The service in use. Until a window toolkit installs its own, each box is one line on standard
// error (OneLineMessage) and takes its default answer at once: nobody is there to answer it.
MessageBoxService& CurrentMessageBoxes();
// Installs a service (nullptr restores the default); returns the previous one.
MessageBoxService* InstallMessageBoxes(MessageBoxService* service);

// Shows a box from any thread. Off the box thread the box waits for the box thread, which
// serves it from its event loop or from a wait that serves (Thread::JoinServing).
int ShowMessageBox(const MessageBoxRequest& request);

// Box thread: shows the boxes that other threads are waiting on, each answered to its caller;
// returns how many.
int ServeMessageBoxes();

// While the program is ending, boxes being shown are closed and every other box is answered at
// once, each as by its default button. The application object switches it; false restores
// ordinary boxes.
void SetMessageBoxesEnding(bool ending);
bool MessageBoxesEnding();

// Where the messages of a running server go instead of boxes on the thread that raises them: a
// server running with an observer installs one, and every message reported is handed to it and
// nobody waits for an answer.
class MessageReporter {
 public:
  virtual ~MessageReporter() = default;
  // Any thread; returns at once.
  virtual void Report(const MessageBoxRequest& message) = 0;
};

// Installs a reporter (nullptr: none); returns the previous one. Once it returns, the previous
// reporter is handed nothing more.
MessageReporter* InstallMessageReporter(MessageReporter* reporter);

// A message for the user that nothing waits on: handed to the installed reporter, or, with none,
// shown as a box (which the calling thread waits for, as any box).
void ReportMessage(const MessageBoxRequest& message);

}  // namespace platform

// The error box every part of the program uses: printf-style text of at most 1023 characters
// (longer output is cut), caption "Orvelo Server Message", error icon, OK button, no owner.
// Reported (ReportMessage): with a reporter installed it returns IDOK at once.
int ServerMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// That box's request for `text`, for a caller that shows it itself.
platform::MessageBoxRequest ServerMessage(std::string text);
