// The main window's Access Settings command and the relay information of the first start.
// Main window's thread only.
#pragma once

#include <string>

#include "shell/dialogs/router_dlg.h"
#include "shell/dialogs/settings_commands.h"

// The access list entry of a row: its phone ID without the spaces at both ends.
std::string TrimmedPhoneId(const std::string& typed);
// The PC form of a trimmed phone ID: its first 15 characters followed by "P".
std::string PcAccessId(const std::string& phoneId);

// The dialog's copies of the settings it edits.
void FillAccessSettings(const ServerSettings& settings, CRouterDlg& dlg);
// What OK stores: relay use, the eight access entries (phone IDs trimmed, their PC forms, the
// eight flags), the four names of the phone rows, the site name and the two relay addresses.
// UserName4 to UserName7 are left as they are.
void ApplyAccessSettings(const CRouterDlg& dlg, ServerSettings& settings);

// Runs the dialog on copies of the settings; on OK hands over the fields it edits to be stored
// and saved, then restarts the server, on every OK, whether or not anything changed. True when
// it ended with OK.
bool RunAccessSettingsCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                              const RestartServerCallback& restartServer,
                              ui::Dialog* owner = nullptr);

// The relay information, until the user closes it.
void RunRouterInfoCommand(ui::Dialog* owner = nullptr);
