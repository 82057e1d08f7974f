// The command line of orvelo-ipcam.
#pragma once

#include <string>
#include <vector>

#include "tools/ipcam/ipcam_options.h"

namespace ipcam {

struct IpCamArguments {
  IpCamOptions options;
  bool help = false;
  std::string error;  // empty when the arguments are usable
};

// Parses the arguments after the program's name.
IpCamArguments ParseIpCamArguments(const std::vector<std::string>& args);

std::string IpCamUsage();

}  // namespace ipcam
