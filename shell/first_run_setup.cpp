#include "shell/first_run_setup.h"

#include "shell/dialogs/access_settings_command.h"
#include "shell/settings_store.h"

SaveSettingsCallback SaveWholeRecord(ServerSettings& settings, const IPCameraList& ipCameras, bool& saved) {
  return [&settings, &ipCameras, &saved](const SettingsChange& change) {
    change(settings);
    saved = ::SaveSettings(settings, ipCameras) && saved;
  };
}

void RunFirstRunSetup(ServerSettings& settings, const SaveSettingsCallback& save,
                      const RestartServerCallback& restartServer, ui::Dialog* owner) {
  RunServerPasswordCommand(settings, save, owner);
  RunRouterInfoCommand(owner);
  RunAccessSettingsCommand(settings, save, restartServer, owner);
}
