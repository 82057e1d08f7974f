// The relay service's configuration line: "primary|secondary#streamport:cmdport:free text", with
// a ";" somewhere in it. A line that lacks a separator, names an address that does not convert,
// has a port outside 1 to 65535 or the same port twice is not a configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/server_settings.h"

struct RelayConfiguration {
  std::uint32_t primary = 0;  // first octet in the most significant byte
  std::uint32_t secondary = 0;
  std::int32_t streamPort = 0;
  std::int32_t commandPort = 0;
};

// The text before the first line end (CR or LF) of a page.
std::string_view FirstLine(std::string_view page);

// The configuration a line holds; none when it is not one.
std::optional<RelayConfiguration> ParseRelayConfiguration(std::string_view line);

// Copies a configuration into the record: ports, addresses, and `now` as the last update.
void StoreRelayConfiguration(const RelayConfiguration& configuration, std::int64_t now,
                             ServerSettings& settings);
