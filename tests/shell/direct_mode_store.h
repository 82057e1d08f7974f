// A stored configuration for main-window tests: direct mode, one phone allowed, ports the system
// chooses. Write it before the window loads its settings.
#pragma once

#include <ctime>
#include <initializer_list>

#include "shell/settings_store.h"

namespace shelltest {

constexpr const char* kAllowedPhone = "123456789012345";

inline ServerSettings DirectModeSettings(RecordingCameraSet recorded = RecordingCameraSet().set()) {
  ServerSettings stored;
  stored.UseRouter = 0;
  stored.ServerPort = 0;
  stored.ServerCmdPort = 0;
  stored.PhoneIMEI[0] = kAllowedPhone;
  stored.AccessIMEI[0] = 1;
  stored.RecordingCams = recorded;
  stored.LastUpdate = std::time(nullptr);  // no relay configuration update is due
  return stored;
}

// An IP camera list whose entries are named by `servers` alone, for stand-in cameras that tell
// the entries apart by name.
inline IPCameraList IPCamerasNamed(std::initializer_list<const char*> servers) {
  IPCameraList list;
  for (const char* server : servers) {
    IPCameraSettings entry;
    entry.server = server;
    list.AddIPCamera(entry);
  }
  return list;
}

inline bool StoreDirectModeSettings(RecordingCameraSet recorded = RecordingCameraSet().set()) {
  return ::SaveSettings(DirectModeSettings(recorded), IPCameraList());
}

}  // namespace shelltest
