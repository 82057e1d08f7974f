// Runs orvelo-phone and reads its summary line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct PhoneRun {
  std::optional<int> exitCode;  // none when the phone had to be killed
  std::string output;
  std::map<std::string, std::string> summary;
};

PhoneRun RunPhone(const std::vector<std::string>& arguments, int timeoutMs = 60000);

// The key=value pairs of the output's last line that begins with "summary "; quotes around a
// value are dropped.
std::map<std::string, std::string> ParseSummary(const std::string& output);

// Checks one expectation such as "frames=20" or "frames>=10" against a summary; the message
// names what differs.
bool SummaryHolds(const std::map<std::string, std::string>& summary, const std::string& expectation,
                  std::string& message);

}  // namespace e2e
