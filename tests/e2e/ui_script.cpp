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

}  // namespace e2e
