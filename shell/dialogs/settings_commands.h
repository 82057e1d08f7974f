// The main window's menu commands for the small settings dialogs. Each fills its dialog from
// the settings record, runs it modally and, only when the user closes it with OK, hands the
// fields its dialog edits, and no others, to be written into the record and saved. Cancel,
// Escape and the close box change nothing. Main window's thread only. `owner` is disabled while the dialog runs (the
// application's main window when none is given).
#pragma once

#include <functional>

#include "shell/server_settings.h"
#include "ui/dialog.h"

// Applies `change` to the settings record (under the settings lock, as worker threads read it),
// then writes the whole record to the store (it reports its own failures). Only the fields the
// dialog edited are written, so what changed while the dialog was open is kept.
using SaveSettingsCallback = std::function<void(const SettingsChange& change)>;
// Stops every phone link, listener and relay connection and starts them again with the current
// settings, so a server that was stopped is running afterwards.
using RestartServerCallback = std::function<void()>;

// The commands return true when the dialog ended with OK and the settings were saved.

// ServerPort and ServerCmdPort. On OK: save, then restart the server — on every OK, whether or
// not a port changed.
bool RunServerPortsCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                           const RestartServerCallback& restartServer, ui::Dialog* owner = nullptr);

// ServerPassword. On OK: save; the server keeps running with the new password, which also
// replaces a stored password that could not be read.
bool RunServerPasswordCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                              ui::Dialog* owner = nullptr);

// EncodingQuality.
bool RunEncodingQualityCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                               ui::Dialog* owner = nullptr);

// MotionDetectionSensibility (the server hands a new value to every camera as it stores it).
bool RunMotionDetectionCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                               ui::Dialog* owner = nullptr);

// MaxFrameRate (milliseconds), edited as frames per second.
bool RunMaxFrameRateCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                            ui::Dialog* owner = nullptr);

// The About box, from the menu or the system menu.
void RunAboutCommand(ui::Dialog* owner = nullptr);
