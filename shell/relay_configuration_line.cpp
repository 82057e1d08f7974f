#include "shell/relay_configuration_line.h"

#include <cctype>
#include <string>

#include "platform/socket.h"

namespace {

constexpr std::int32_t kLowestPort = 1;
constexpr std::int32_t kHighestPort = 65535;

// A port as a leading decimal number: blanks skipped, an optional sign, the digits up to the
// first other character. None when that number is not a port (no digits reads as 0).
std::optional<std::int32_t> ParsePort(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t value = 0;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > kHighestPort) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < kLowestPort) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> ParseAddress(std::string_view field) {
  const std::uint32_t address = platform::InetAddr(std::string(field));
  if (address == platform::kAddressNone) return std::nullopt;
  return address;
}

}  // namespace

std::string_view FirstLine(std::string_view page) { return page.substr(0, page.find_first_of("\r\n")); }

// The separators are ASCII, and UTF-8 never uses ASCII bytes inside a longer character, so
// searching bytes finds exactly the characters.
std::optional<RelayConfiguration> ParseRelayConfiguration(std::string_view line) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t bar = line.find('|');
  const std::size_t hash = line.find('#');
  const std::size_t colon1 = hash == npos ? npos : line.find(':', hash);
  const std::size_t colon2 = colon1 == npos ? npos : line.find(':', colon1 + 1);
  const std::size_t semicolon = line.find(';');
  if (bar == npos || hash == npos || colon1 == npos || colon2 == npos || semicolon == npos) {
    return std::nullopt;
  }
  // A "#" before the "|" leaves the secondary address empty, which does not convert.
  const std::string_view secondary = hash > bar ? line.substr(bar + 1, hash - bar - 1) : std::string_view();
  const auto primaryAddress = ParseAddress(line.substr(0, bar));
  const auto secondaryAddress = ParseAddress(secondary);
  const auto streamPort = ParsePort(line.substr(hash + 1, colon1 - hash - 1));
  const auto commandPort = ParsePort(line.substr(colon1 + 1, colon2 - colon1 - 1));
  if (!primaryAddress || !secondaryAddress || !streamPort || !commandPort) return std::nullopt;
  // Two listeners cannot share a port.
  if (*streamPort == *commandPort) return std::nullopt;
  return RelayConfiguration{*primaryAddress, *secondaryAddress, *streamPort, *commandPort};
}

void StoreRelayConfiguration(const RelayConfiguration& c, std::int64_t now, ServerSettings& s) {
  s.ServerPort = c.streamPort;
  s.ServerCmdPort = c.commandPort;
  s.RouterPrimeIP = c.primary;
  s.RouterSecondIP = c.secondary;
  s.LastUpdate = now;
}
