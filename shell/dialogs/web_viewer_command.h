// The main window's "Web Viewer..." command: WebViewerEnabled and WebViewerPort, with the
// address to open and the fingerprints of the certificates shown, and the user's own
// certificate taken or given up. Main window's thread only.
#pragma once

#include <string>

#include "shell/dialogs/settings_commands.h"

// The certificates live in `settingsFolder` and are made there on first use, so the dialog
// can show their fingerprints. On OK, a certificate and key the user named are checked and
// taken first (the dialog stays open when they cannot be); "Use the server's own certificate
// again" drops the user's; then the two values are saved. True when the dialog ended with OK.
bool RunWebViewerCommand(const ServerSettings& settings, const std::string& settingsFolder,
                         const SaveSettingsCallback& saveSettings, ui::Dialog* owner = nullptr);
