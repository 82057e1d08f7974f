// Loading and saving the settings record and the IP camera list in the settings key.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "capture/ip_camera_list.h"
#include "platform/registry.h"
#include "shell/server_settings.h"

// The first-run set-up, run by LoadSettings when the key holds no ServerPort, and again at a
// start whose store holds no server password and lets no phone in (a set-up cancelled at every
// step, whose record something else saved since). Its steps save the settings themselves
// (SaveSettings) when the user confirms them; a set-up whose steps are all cancelled writes
// nothing, so the next start is a first run again. It returns false when one of its saves
// failed: the record then keeps what the set-up put into it, unread.
using FirstRunHook = std::function<bool(ServerSettings&)>;

// Fills the record from the settings key and then loads the IP camera list. On a first run it
// sets RecordingPath to the first run's recording folder (platform::FirstRunRecordingFolder of
// the executable's folder) and runs `firstRunSetup` (when set) before reading the rest; for a
// store that lets nobody in, it runs it after the whole load. A ServerPassword that is stored
// but does not open reads as empty with ServerPasswordUnreadable set. When the store cannot be
// opened it shows "Error accessing registry.\n", leaves both untouched and returns false.
bool LoadSettings(ServerSettings& settings, IPCameraList& ipCameras,
                  const FirstRunHook& firstRunSetup);

// Where stored values are read from: the value of a name, nullopt when there is none.
using SettingsValueSource =
    std::function<std::optional<platform::RegistryValue>(const std::string& name)>;
// Fills the record from `source` by each field's reading rule: every field but ServerPort, which
// marks a store past its first run and is read by LoadSettings before the rest.
void ReadSettingsValues(const SettingsValueSource& source, ServerSettings& settings);

// Writes every value of the record, then the IP camera list, as one transaction; a password
// that could not be read at the load keeps its stored value. When the store cannot be opened or
// committed, or a password cannot be protected, it shows "Error accessing registry.\n" once,
// writes nothing and returns false.
bool SaveSettings(const ServerSettings& settings, const IPCameraList& ipCameras);

// Writes the IP camera list alone, as one transaction; failures as SaveSettings.
bool SaveIPCameras(const IPCameraList& ipCameras);
