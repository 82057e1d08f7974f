// The first start's set-up, shared by the main window and the terminal set-up: the server
// password, the relay information and Access Settings, each run as its menu command runs it.
#pragma once

#include "capture/ip_camera_list.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/server_settings.h"
#include "ui/dialog.h"

// A save as the set-up's steps make it: `change` into `settings`, then the whole record and
// `ipCameras` written to the store; a save that fails leaves `saved` false.
SaveSettingsCallback SaveWholeRecord(ServerSettings& settings, const IPCameraList& ipCameras, bool& saved);

// Runs the three steps on `settings`, each OK saved with `save`; a cancel skips only its own
// step. Access Settings' OK ends with `restartServer`.
void RunFirstRunSetup(ServerSettings& settings, const SaveSettingsCallback& save,
                      const RestartServerCallback& restartServer, ui::Dialog* owner);
