// Headless Chromium in the test's network namespace, driven a command at a time through
// tests/web/browser_agent.py (Selenium and chromium-driver, as the web viewer's other browser
// tests drive it).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "imaging/picture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace e2e {

class BrowserSession {
 public:
  enum class Started { kRunning, kNotInstalled, kFailed };

  BrowserSession() = default;
  ~BrowserSession();
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // Starts the browser; kNotInstalled when Chromium, its driver or Selenium is missing. `why`
  // tells what went wrong or is missing.
  Started Start(std::string& why);
  // The answer to one of the agent's commands (its argument on one line); none on an error,
  // which Error() then holds.
  std::optional<nlohmann::json> Ask(const std::string& command, const std::string& argument = {});
  // JavaScript run as the body of a function, and what it returns (null when it fails).
  nlohmann::json Script(const std::string& javascript);
  // The pixels of the canvas at `selector`; none when there is no such canvas yet.
  std::unique_ptr<imaging::Picture> Canvas(const std::string& selector);
  // Saves a screenshot of the page as NAME.png in `folder`.
  bool Shot(const std::string& folder, const std::string& name);
  // The last error, with the browser's own messages.
  std::string Error() const;

 private:
  testsupport::ChildProcess agent_;
  testsupport::TempFolder folder_;
  std::string error_;
  int canvases_ = 0;
};

}  // namespace e2e
