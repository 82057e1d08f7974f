#include "ui/application.h"

#include <atomic>
#include <mutex>

#include "resources/resource_ids.h"
#include "ui/dialog.h"

namespace ui {

namespace {

// A private message of the application's queue.
constexpr UINT kTerminate = 0x7FFE;

std::atomic<Application*> g_current{nullptr};
// Held while a request is posted and while an application object leaves, so a request never
// reaches one that is gone.
std::mutex g_requestMutex;

}  // namespace

Application::Application(std::string name) : name_(std::move(name)) {
  queue_.SetHandler([this](const Message& m) -> LRESULT {
    if (m.message == kTerminate) Terminate();
    return 0;
  });
  platform::SetMessageBoxesEnding(false);
  g_current = this;
}

Application::~Application() {
  {
    std::lock_guard lock(g_requestMutex);
    Application* self = this;
    g_current.compare_exchange_strong(self, nullptr);
  }
  queue_.Close();
  if (ending_) platform::SetMessageBoxesEnding(false);
}

void Application::Terminate() {
  ending_ = true;
  platform::SetMessageBoxesEnding(true);
  EndModalDialogs(resources::IDCANCEL, mainWindow_);
  OnTerminationRequest();
}

void RequestTermination() {
  std::lock_guard lock(g_requestMutex);
  if (Application* app = g_current.load()) app->Queue().PostMessage(kTerminate, 0, 0);
}

int Application::Run() {
  InitInstance();
  return ExitInstance();
}

Application* Application::Current() { return g_current.load(); }

std::string ApplicationName() {
  Application* app = Application::Current();
  return app ? app->Name() : std::string();
}

int AfxMessageBox(const std::string& text, platform::MessageButtons buttons,
                  platform::MessageIcon icon) {
  if (icon == platform::MessageIcon::None) {
    icon = buttons == platform::MessageButtons::YesNo ? platform::MessageIcon::Question
                                                      : platform::MessageIcon::Warning;
  }
  return platform::ShowMessageBox({text, ApplicationName(), icon, buttons});
}

}  // namespace ui
