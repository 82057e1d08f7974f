#include "platform/message_box.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/threading.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any thread: one write per box, so the lines of boxes raised side by side never mix.
class StandardErrorMessageBoxes final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override {
    const std::string line = OneLineMessage(request) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return DefaultAnswer(request);
  }
};

StandardErrorMessageBoxes& DefaultService() {
  static StandardErrorMessageBoxes service;
  return service;
}

std::atomic<MessageBoxService*> g_service{nullptr};

// Boxes raised off the box thread, waiting to be shown there.
struct WaitingBox {
  MessageBoxRequest request;
  std::optional<int> answer;
};

struct WaitingBoxes {
  std::mutex mutex;
  std::condition_variable answered;
  std::deque<std::shared_ptr<WaitingBox>> boxes;
  bool ending = false;
};

WaitingBoxes& Waiting() {
  static WaitingBoxes waiting;
  return waiting;
}

// Answers every waiting box with its default button, as when the service that would show them
// goes or the program ends.
void AnswerWaitingBoxes(WaitingBoxes& waiting) {
  std::lock_guard lock(waiting.mutex);
  for (const auto& box : waiting.boxes) box->answer = DefaultAnswer(box->request);
  waiting.boxes.clear();
  waiting.answered.notify_all();
}

}  // namespace

int DefaultAnswer(const MessageBoxRequest& request) {
  if (request.defaultAnswer != 0) return request.defaultAnswer;
  return request.buttons == MessageButtons::YesNo ? IDYES : IDOK;
}

std::string OneLineMessage(const MessageBoxRequest& request) {
  const std::string& text = request.text;
  std::string body;
  for (std::size_t at = 0; at < text.size();) {
    if (!IsBlank(text[at])) {
      body += text[at++];
      continue;
    }
    std::size_t end = at;
    bool lineBreak = false;
    for (; end < text.size() && IsBlank(text[end]); ++end) {
      lineBreak = lineBreak || text[end] == '\n' || text[end] == '\r';
    }
    // Blanks at either end go; a run that breaks the line becomes one space.
    if (at > 0 && end < text.size()) body += lineBreak ? std::string(" ") : text.substr(at, end - at);
    at = end;
  }
  return request.caption + ": " + body;
}

MessageBoxService& CurrentMessageBoxes() {
  MessageBoxService* service = g_service.load();
  return service ? *service : DefaultService();
}

MessageBoxService* InstallMessageBoxes(MessageBoxService* service) {
  MessageBoxService* previous = g_service.exchange(service);
  if (previous != service) AnswerWaitingBoxes(Waiting());
  return previous;
}

int ShowMessageBox(const MessageBoxRequest& request) {
  WaitingBoxes& waiting = Waiting();
  MessageBoxService& service = CurrentMessageBoxes();
  if (MessageBoxesEnding()) return DefaultAnswer(request);
  if (service.OnBoxThread()) return service.Show(request);
  auto box = std::make_shared<WaitingBox>();
  box->request = request;
  {
    std::lock_guard lock(waiting.mutex);
    if (waiting.ending) return DefaultAnswer(request);
    waiting.boxes.push_back(box);
  }
  service.WakeBoxThread();
  Thread::WakeServingWaiters();
  std::unique_lock lock(waiting.mutex);
  waiting.answered.wait(lock, [&] { return box->answer.has_value(); });
  return *box->answer;
}

int ServeMessageBoxes() {
  WaitingBoxes& waiting = Waiting();
  MessageBoxService& service = CurrentMessageBoxes();
  if (!service.OnBoxThread()) return 0;
  int served = 0;
  for (;;) {
    std::shared_ptr<WaitingBox> box;
    {
      std::lock_guard lock(waiting.mutex);
      if (waiting.boxes.empty()) return served;
      box = waiting.boxes.front();
      waiting.boxes.pop_front();
    }
    const int answer = service.Show(box->request);
    {
      std::lock_guard lock(waiting.mutex);
      box->answer = answer;
    }
    waiting.answered.notify_all();
    ++served;
  }
}

void SetMessageBoxesEnding(bool ending) {
  WaitingBoxes& waiting = Waiting();
  {
    std::lock_guard lock(waiting.mutex);
    waiting.ending = ending;
  }
  if (!ending) return;
  AnswerWaitingBoxes(waiting);
  MessageBoxService& service = CurrentMessageBoxes();
  if (service.OnBoxThread()) service.CloseShownBoxes();
}

bool MessageBoxesEnding() {
  WaitingBoxes& waiting = Waiting();
  std::lock_guard lock(waiting.mutex);
  return waiting.ending;
}

namespace {

struct Reporting {
  // Held while a message is handed over, so a reporter being replaced is never called after.
  std::mutex mutex;
  MessageReporter* reporter = nullptr;
};

Reporting& CurrentReporting() {
  static Reporting reporting;
  return reporting;
}

}  // namespace

MessageReporter* InstallMessageReporter(MessageReporter* reporter) {
  Reporting& reporting = CurrentReporting();
  std::lock_guard lock(reporting.mutex);
  return std::exchange(reporting.reporter, reporter);
}

void ReportMessage(const MessageBoxRequest& message) {
  Reporting& reporting = CurrentReporting();
  {
    std::lock_guard lock(reporting.mutex);
    if (reporting.reporter) {
      reporting.reporter->Report(message);
      return;
    }
  }
  ShowMessageBox(message);
}

}  // namespace platform

int ServerMessageBox(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  platform::ReportMessage(ServerMessage(buffer));
  return platform::IDOK;
}

platform::MessageBoxRequest ServerMessage(std::string text) {
  return {std::move(text), "Orvelo Server Message", platform::MessageIcon::Error, platform::MessageButtons::Ok};
}
