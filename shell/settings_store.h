// Loading and saving the settings record and the IP camera list in the settings key.
#pragma once

#include <functional>

#include "capture/ip_camera_list.h"
#include "shell/server_settings.h"

// The first-run set-up, run by LoadSettings when the key holds no ServerPort. Its steps save
// the settings themselves (SaveSettings) when the user confirms them; a set-up whose steps are
// all cancelled writes nothing, so the next start is a first run again.
using FirstRunHook = std::function<void(ServerSettings&)>;

// Fills the record from the settings key and then loads the IP camera list. On a first run it
// sets RecordingPath to the executable's folder followed by "/data/" and runs `firstRunSetup`
// (when set) before reading the rest. When the store cannot be opened it shows
// "Error accessing registry.\n", leaves both untouched and returns false.
bool LoadSettings(ServerSettings& settings, IPCameraList& ipCameras,
                  const FirstRunHook& firstRunSetup);

// Writes every value of the record, then the IP camera list, as one transaction. When the store
// cannot be opened it shows "Error accessing registry.\n", writes nothing and returns false.
bool SaveSettings(const ServerSettings& settings, const IPCameraList& ipCameras);

// Writes the IP camera list alone, as one transaction; failures as SaveSettings.
bool SaveIPCameras(const IPCameraList& ipCameras);
