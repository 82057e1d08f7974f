// The command line of orvelo-relay.
#pragma once

#include <string>
#include <vector>

#include "tools/relay/relay_options.h"

struct RelayArguments {
  RelayOptions options;
  bool help = false;
  std::string error;  // empty when the arguments are usable
};

// Parses the arguments after the program's name.
RelayArguments ParseRelayArguments(const std::vector<std::string>& args);

std::string RelayUsage();
