// The DVR's settings as the settings record holds them: the same fields, under the same names.
#pragma once

#include <functional>

#include "dvr/dvr_settings.h"
#include "shell/server_settings.h"

dvr::DVRSettings RecordingSettingsOf(const ServerSettings& settings);

// The change of the record that makes `change` to its DVR settings.
SettingsChange RecordingSettingsChange(std::function<void(dvr::DVRSettings&)> change);
