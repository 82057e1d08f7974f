#include "tests/e2e/ui_script.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace e2e {

UiScript::UiScript(const std::vector<std::string>& steps) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvelo-ui-script-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  path_ = pattern;
  std::ofstream out(path_);
  for (const std::string& step : steps) out << step << '\n';
}

UiScript::~UiScript() { ::unlink(path_.c_str()); }

std::string ShownLine(int templateId) { return "ui-script: shown " + std::to_string(templateId) + "\n"; }

std::size_t ShownAt(const std::string& output, int templateId) { return output.find(ShownLine(templateId)); }

std::string Step(int templateId, const std::string& action) { return std::to_string(templateId) + " " + action; }

std::string ReportStep(int templateId, int control) { return Step(templateId, "report " + std::to_string(control)); }

std::optional<std::string> Reported(const std::string& output, int templateId, int control) {
  const std::string prefix = "ui-script: report " + std::to_string(templateId) + " " + std::to_string(control) + " ";
  const std::size_t at = output.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + prefix.size();
  const std::size_t end = output.find('\n', from);
  if (end == std::string::npos) return std::nullopt;  // not yet whole
  return output.substr(from, end - from);
}

}  // namespace e2e
