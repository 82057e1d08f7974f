// Records for the settings store's tests: a full record whose every field differs from the
// defaults (two variants that differ from each other in every value), and a text form of a
// record and a camera list for whole-record comparisons.
#pragma once

#include <string>

#include "capture/ip_camera_list.h"
#include "shell/server_settings.h"

namespace storetest {

ServerSettings SampleSettings(int variant);
IPCameraList SampleCameras(int variant, int count);
IPCameraSettings SampleCamera(int variant, int index);

std::string Describe(const ServerSettings& settings);
std::string Describe(const IPCameraList& cameras);

}  // namespace storetest
