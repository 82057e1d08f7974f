// A stored configuration for main-window tests: direct mode, one phone allowed, ports the system
// chooses. Write it before the window loads its settings.
#pragma once

#include "shell/settings_store.h"

namespace shelltest {

inline bool StoreDirectModeSettings(RecordingCameraSet recorded = RecordingCameraSet().set(),
                                    const std::string& recordingPath = {}) {
  ServerSettings stored;
  stored.UseRouter = 0;
  stored.ServerPort = 0;
  stored.ServerCmdPort = 0;
  stored.PhoneIMEI[0] = "123456789012345";
  stored.AccessIMEI[0] = 1;
  stored.RecordingCams = recorded;
  stored.RecordingPath = recordingPath;
  return ::SaveSettings(stored, IPCameraList());
}

}  // namespace shelltest
