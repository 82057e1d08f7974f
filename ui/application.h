// The application object: its name (the caption of the framework's message boxes) and its main
// window. The program derives from it; Run calls InitInstance and then ExitInstance.
#pragma once

#include <string>

#include "platform/message_box.h"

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

 protected:
  // A dialog-based program runs its main window here and returns false, so the program ends.
  virtual bool InitInstance() = 0;
  virtual int ExitInstance() { return 0; }

 private:
  std::string name_;
  Dialog* mainWindow_ = nullptr;
};

// The current application's name; empty without one.
std::string ApplicationName();

// A message box owned by the application (the framework's own boxes): with no icon given, an
// OK box gets the warning icon and a Yes/No box the question icon.
int AfxMessageBox(const std::string& text,
                  platform::MessageButtons buttons = platform::MessageButtons::Ok,
                  platform::MessageIcon icon = platform::MessageIcon::None);

}  // namespace ui
