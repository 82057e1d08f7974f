// The user's input for the real program's windows, played by its test hook (ORVELO_UI_SCRIPT):
// one step per line, "<template> type <control> <text>", "<template> click <control>" or
// "<template> report <control>".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

class UiScript {
 public:
  explicit UiScript(const std::vector<std::string>& steps);
  ~UiScript();
  UiScript(const UiScript&) = delete;
  UiScript& operator=(const UiScript&) = delete;

  // The environment entry that hands the script to the program.
  std::string Environment() const { return "ORVELO_UI_SCRIPT=" + path_; }

 private:
  std::string path_;
};

// The line the hook writes when a window of `templateId` is shown.
std::string ShownLine(int templateId);
// Where in `output` the window was first shown; npos when it was not.
std::size_t ShownAt(const std::string& output, int templateId);

// One step: "<template> <action>".
std::string Step(int templateId, const std::string& action);
// The step that has the hook write what a control of the window shows.
std::string ReportStep(int templateId, int control);
// What the first such report in `output` says the control showed; none before it.
std::optional<std::string> Reported(const std::string& output, int templateId, int control);

}  // namespace e2e
