// What the server core tells its observer (the main window, or the headless entry's writer):
// the status lamps, the "Connecting..." window, the recording state and each camera's record
// lamp, the settings and the camera table when they change, and every message a part of the
// server shows, with its text.
//
// Every call may come from any thread of the core, its links, cameras and recorder, and may
// come while the core holds its own locks: an observer takes note and returns at once, never
// waits for a person, and never calls back into the core from inside a call. It shows what it
// was told later, on its own thread, in the order it was told.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/status_lamps.h"
#include "platform/message_box.h"
#include "shell/server_settings.h"

class CoreEvents {
 public:
  virtual ~CoreEvents() = default;

  // Status lamp `lamp` (IDC_OFF_LAMP, IDC_LISTENING_LAMP, ...) shows `color`.
  virtual void LampChanged(int lamp, LampColor color) = 0;
  // The "Connecting..." window: shown with its bar at `position` (0 to 100), moved, hidden.
  virtual void ConnectingShown(int position) = 0;
  virtual void ConnectingMoved(int position) = 0;
  virtual void ConnectingHidden() = 0;
  // A recording run began (true) or ended (false), by a command or after a failure the recorder
  // reported.
  virtual void RecordingChanged(bool active) = 0;
  // Camera `camera`'s record lamp: recording or off.
  virtual void RecordingLampChanged(int camera, bool recording) = 0;
  // The settings were replaced whole; `settings` is the record now in use.
  virtual void SettingsChanged(const std::shared_ptr<const ServerSettings>& settings) = 0;
  // The camera table was filled anew with `count` cameras; `localDevices` are the names of the
  // local devices opened, in table order, or none when the system listed no device (the "DS
  // &Devices" menu stays as it was).
  virtual void CamerasChanged(int count, const std::optional<std::vector<std::string>>& localDevices) = 0;
  // A message for the user: its text, caption, icon and buttons, as its box shows them. Nothing
  // waits for an answer.
  virtual void Message(const platform::MessageBoxRequest& message) = 0;
};
