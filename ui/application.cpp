#include "ui/application.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<Application*> g_current{nullptr};
}

Application::Application(std::string name) : name_(std::move(name)) { g_current = this; }

Application::~Application() {
  Application* self = this;
  g_current.compare_exchange_strong(self, nullptr);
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
