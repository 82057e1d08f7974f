#include "tests/e2e/phone_run.h"

#include <sstream>

#include "tests/e2e/child_process.h"

namespace e2e {

PhoneRun RunPhone(const std::vector<std::string>& arguments, int timeoutMs) {
  const RunResult result = RunProgram(ORVELO_PHONE_PATH, arguments, timeoutMs);
  return PhoneRun{result.exitCode, result.output, ParseSummary(result.output)};
}

std::map<std::string, std::string> ParseSummary(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  std::string last;
  while (std::getline(lines, line)) {
    if (line.rfind("summary ", 0) == 0) last = line.substr(8);
  }
  std::map<std::string, std::string> pairs;
  std::size_t i = 0;
  while (i < last.size()) {
    const auto eq = last.find('=', i);
    if (eq == std::string::npos) break;
    const std::string key = last.substr(i, eq - i);
    std::size_t end;
    std::string value;
    if (eq + 1 < last.size() && last[eq + 1] == '"') {
      end = last.find('"', eq + 2);
      if (end == std::string::npos) end = last.size();
      value = last.substr(eq + 2, end - eq - 2);
      ++end;
    } else {
      end = last.find(' ', eq + 1);
      if (end == std::string::npos) end = last.size();
      value = last.substr(eq + 1, end - eq - 1);
    }
    pairs[key] = value;
    i = end + 1;
  }
  return pairs;
}

bool SummaryHolds(const std::map<std::string, std::string>& summary, const std::string& expectation,
                  std::string& message) {
  const auto atLeast = expectation.find(">=");
  const auto split = atLeast != std::string::npos ? atLeast : expectation.find('=');
  const std::string key = expectation.substr(0, split);
  const std::string wanted = expectation.substr(split + (atLeast != std::string::npos ? 2 : 1));
  const auto found = summary.find(key);
  if (found == summary.end()) {
    message = "the summary has no " + key;
    return false;
  }
  const bool holds = atLeast != std::string::npos ? std::stod(found->second) >= std::stod(wanted)
                                                  : found->second == wanted;
  if (!holds) message = key + " is " + found->second + ", expected " + expectation;
  return holds;
}

}  // namespace e2e
