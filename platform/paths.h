// Where the program lives and where it keeps its settings.
#pragma once

#include <string>

#include "platform/result.h"

namespace platform {

// The folder that holds the running executable, without a trailing "/"; empty when unknown.
std::string ExecutableFolder();
// The running executable's file name without its extension; empty when unknown.
std::string ExecutableName();

// The program's settings folder: $XDG_CONFIG_HOME/orvelo, or ~/.config/orvelo when the variable
// is unset, empty or relative. Empty when no home folder is known either.
std::string SettingsFolder();

// The first run's recording folder, ending in "/": `executableFolder` + "/data/" when the user
// may create that folder there (or it exists and the user may write to it), as in a build tree;
// otherwise the program's data folder, $XDG_DATA_HOME/orvelo/data/ (~/.local/share/orvelo/data/
// when the variable is unset, empty or relative), as for an installed program.
std::string FirstRunRecordingFolder(const std::string& executableFolder);

// Creates the settings folder (and a missing parent) with mode 0700 when it does not exist.
HRESULT EnsureSettingsFolder(std::string& folder);

}  // namespace platform
