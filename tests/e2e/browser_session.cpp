#include "tests/e2e/browser_session.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/saved_pictures.h"

namespace e2e {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The exit status of a browser test that has nothing to run on.
constexpr int kSkipped = 77;
// Chromium's start and the slowest command (a log-in waits for its page) on a loaded machine.
constexpr int kAnswerMs = 90000;

}  // namespace

BrowserSession::~BrowserSession() {
  if (agent_.WriteLine("quit")) agent_.Wait(30000);
}

BrowserSession::Started BrowserSession::Start(std::string& why) {
  // An agent that died must fail the test, not end it: its end of the pipe is then closed.
  ::signal(SIGPIPE, SIG_IGN);
  if (!agent_.Start(kPython, {ORVELO_BROWSER_AGENT, (folder_.Path() / "browser.log").string()}, true)) {
    why = "the browser agent did not start";
    return Started::kFailed;
  }
  const std::optional<std::string> first = agent_.ReadLine(kAnswerMs);
  if (first == "ready") return Started::kRunning;
  if (agent_.Wait(kAnswerMs) == kSkipped) {
    why = first.value_or("the browser is not installed");
    return Started::kNotInstalled;
  }
  error_ = "the browser did not start: " + first.value_or("");
  why = Error();
  return Started::kFailed;
}

std::optional<nlohmann::json> BrowserSession::Ask(const std::string& command, const std::string& argument) {
  if (argument.find('\n') != std::string::npos) {
    error_ = command + ": the argument is not one line";
    return std::nullopt;
  }
  if (!agent_.WriteLine(argument.empty() ? command : command + " " + argument)) {
    error_ = command + ": the browser agent has ended";
    return std::nullopt;
  }
  const std::optional<std::string> answer = agent_.ReadLine(kAnswerMs);
  if (!answer || !answer->starts_with("ok ")) {
    error_ = command + " " + argument + ": " + answer.value_or("no answer");
    return std::nullopt;
  }
  nlohmann::json value = nlohmann::json::parse(answer->substr(3), nullptr, false);
  if (value.is_discarded()) {
    error_ = command + ": not JSON: " + *answer;
    return std::nullopt;
  }
  return value;
}

nlohmann::json BrowserSession::Script(const std::string& javascript) {
  return Ask("script", javascript).value_or(nullptr);
}

std::unique_ptr<imaging::Picture> BrowserSession::Canvas(const std::string& selector) {
  const std::filesystem::path path = folder_.Path() / ("canvas-" + std::to_string(canvases_++) + ".ppm");
  const auto size = Ask("canvas", path.string() + " " + selector);
  if (!size || size->is_null()) return nullptr;
  auto picture = ReadPpm(path);
  std::filesystem::remove(path);
  return picture;
}

bool BrowserSession::Shot(const std::string& folder, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return Ask("shot", (std::filesystem::path(folder) / (name + ".png")).string()).has_value();
}

std::string BrowserSession::Error() const {
  std::ifstream in(folder_.Path() / "browser.log");
  std::ostringstream log;
  log << in.rdbuf();
  std::string text = log.str();
  constexpr std::size_t kTail = 4000;
  if (text.size() > kTail) text = "…" + text.substr(text.size() - kTail);
  return error_ + (text.empty() ? "" : "\nbrowser log:\n" + text);
}

}  // namespace e2e
