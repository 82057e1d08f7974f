#include "platform/message_box.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform {

namespace {

class ConsoleMessageBoxes final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    return request.buttons == MessageButtons::YesNo ? IDYES : IDOK;
  }
};

ConsoleMessageBoxes& DefaultService() {
  static ConsoleMessageBoxes service;
  return service;
}

std::atomic<MessageBoxService*> g_service{nullptr};

}  // namespace

MessageBoxService& CurrentMessageBoxes() {
  MessageBoxService* service = g_service.load();
  return service ? *service : DefaultService();
}

MessageBoxService* InstallMessageBoxes(MessageBoxService* service) {
  return g_service.exchange(service);
}

int ShowMessageBox(const MessageBoxRequest& request) { return CurrentMessageBoxes().Show(request); }

}  // namespace platform

int ServerMessageBox(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  platform::MessageBoxRequest request;
  request.text = buffer;
  request.caption = "Orvelo Server Message";
  request.icon = platform::MessageIcon::Error;
  request.buttons = platform::MessageButtons::Ok;
  return platform::ShowMessageBox(request);
}
