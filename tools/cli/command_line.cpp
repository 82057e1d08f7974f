#include "tools/cli/command_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "platform/socket.h"

namespace cli {

void PrintEventLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

GivenOptions SplitOptions(const std::vector<std::string>& args, const std::set<std::string>& valued,
                          const std::set<std::string>& flags) {
  GivenOptions given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "-h") name = "--help";
    if (flags.count(name)) {
      if (value) given.error = name + " takes no value";
      else if (!given.flags.insert(name).second) given.error = name + " is given twice";
    } else if (valued.count(name)) {
      if (!value) {
        if (i + 1 == args.size()) {
          given.error = name + " needs a value";
          return given;
        }
        value = args[++i];
      }
      if (!given.values.emplace(name, *value).second) given.error = name + " is given twice";
    } else {
      given.error = name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument " + name;
    }
    if (!given.error.empty()) return given;
  }
  return given;
}

std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t min, std::uint64_t max) {
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::uint64_t value = std::stoull(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::uint16_t> ParsePort(const std::string& text) {
  const std::optional<std::uint64_t> value = ParseCount(text, 0, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  const std::uint32_t host = ntohl(address.s_addr);
  if (host == platform::kAddressNone) return std::nullopt;
  return host;
}

}  // namespace cli
