// The relay configuration update: when the last successful update is more than 30 days old, the
// first line of the relay service's configuration page replaces the two relay addresses and the
// two server ports. Runs first in every server start, before any link exists.
//
// A line that is not a configuration changes nothing, and so does any failure to fetch it: the
// next start tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "shell/relay_configuration_line.h"

// The most bytes of the page that are read: the line is what arrives before a line end or this.
constexpr std::size_t kRelayConfigurationMaxBytes = 4096;
constexpr std::uint32_t kRelayConfigurationConnectMs = 2000;
constexpr std::uint32_t kRelayConfigurationTotalMs = 5000;

// The page the program reads its relay configuration from (a build-time constant).
const std::string& RelayConfigurationUrl();

// Whether an update is due: more than 30 whole days since `lastUpdate`. A clock set back is not
// due either.
bool RelayUpdateDue(std::int64_t lastUpdate, std::int64_t now);

// Fetches the first line of `url` within the bounds above; none on any failure.
std::optional<std::string> FetchRelayConfigurationLine(const std::string& url);

// Puts a configuration in place (StoreRelayConfiguration, under the owner's lock) and saves
// every setting.
using StoreRelayConfigurationCallback =
    std::function<void(const RelayConfiguration& configuration, std::int64_t now)>;

// The whole update: when due by `clock`, fetch `url`, and store and save a configuration it
// holds. Nothing is shown on failure.
void UpdateRelayConfiguration(std::int64_t lastUpdate, platform::Clock& clock,
                              const std::string& url, const StoreRelayConfigurationCallback& store);
