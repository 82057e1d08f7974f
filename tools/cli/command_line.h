// What the tools' command lines have in common: "--name value" and "--name=value" options, each
// given once, and the values they take.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cli {

// Exit status of the tools: stopped cleanly, could not run, bad arguments.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// One event line on standard output, flushed at once so a script reading a pipe sees each event
// as it happens.
void PrintEventLine(const std::string& line);

struct GivenOptions {
  std::map<std::string, std::string> values;  // options that take a value
  std::set<std::string> flags;                // options without one
  std::string error;                          // empty when the arguments split cleanly
  bool Has(const std::string& name) const { return values.count(name) || flags.count(name); }
};

// Splits the arguments after the program's name. Names in `valued` take a value, names in
// `flags` none; "-h" stands for "--help". Anything else is an error that says what it is.
GivenOptions SplitOptions(const std::vector<std::string>& args, const std::set<std::string>& valued,
                          const std::set<std::string>& flags);

// A decimal port of 0 to 65535 and nothing else.
std::optional<std::uint16_t> ParsePort(const std::string& text);
// An IPv4 address of exactly four decimal parts, A.B.C.D (host byte order); 255.255.255.255 is
// refused as the server refuses it.
std::optional<std::uint32_t> ParseAddress(const std::string& text);
// A decimal count from `min` to `max`, digits only.
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t min, std::uint64_t max);

}  // namespace cli
