// What a start without a window (a service) refuses to run with: nobody is there to give the
// server a password, as the first start's dialog would ask for.
#pragma once

#include <optional>
#include <string>

#include "shell/server_settings.h"

// The exit status of such a refusal: the configuration is missing (sysexits' EX_CONFIG), so a
// service manager does not start the program again and again.
inline constexpr int kExitNotConfigured = 78;

// The reason to refuse, or nullopt when the server may run: no server password is set, or the
// stored one cannot be read.
std::optional<std::string> HeadlessStartRefusal(const ServerSettings& settings);
