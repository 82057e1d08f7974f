// The application object: its name (the caption of the framework's message boxes), its main
// window and its own message queue, which carries termination requests to the window's thread.
// The program derives from it; Run calls InitInstance and then ExitInstance.
#pragma once

#include <string>

#include "platform/message_box.h"
#include "ui/message_queue.h"

namespace ui {

class Dialog;

class Application {
 public:
  explicit Application(std::string name);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::string& Name() const { return name_; }
  Dialog* MainWindow() const { return mainWindow_; }
  void SetMainWindow(Dialog* window) { mainWindow_ = window; }

  // Returns the exit code of ExitInstance.
  int Run();

  // The application object alive now, or nullptr.
  static Application* Current();

  // The constructing thread is the window's thread; renderers pump this queue with the windows'.
  MessageQueue& Queue() { return queue_; }
  // True once a termination request has been carried out: modal dialogs other than the main
  // window then end at once as Cancel, and message boxes as by their default button.
  bool Ending() const { return ending_; }

 protected:
  // A dialog-based program runs its main window here and returns false, so the program ends.
  virtual bool InitInstance() = 0;
  virtual int ExitInstance() { return 0; }
  // Window's thread, for each termination request, after every modal dialog but the main
  // window has ended and the message boxes are closed: end the program (whatever window exists).
  virtual void OnTerminationRequest() {}

 private:
  void Terminate();

  std::string name_;
  Dialog* mainWindow_ = nullptr;
  MessageQueue queue_;
  bool ending_ = false;
};

// Any thread, also while the application object is being destroyed: asks the current
// application to end the program (a termination signal, a logout). Nothing happens without one.
void RequestTermination();

// The current application's name; empty without one.
std::string ApplicationName();

// A message box owned by the application (the framework's own boxes): with no icon given, an
// OK box gets the warning icon and a Yes/No box the question icon.
int AfxMessageBox(const std::string& text,
                  platform::MessageButtons buttons = platform::MessageButtons::Ok,
                  platform::MessageIcon icon = platform::MessageIcon::None);

}  // namespace ui
