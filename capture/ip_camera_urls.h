// The two URLs of a network camera, built from its settings. Only the placeholders are filled:
// the server and port after "http://", and in the login URL its first two "%s" with the login
// and the password, as typed. Every other character of the configured texts, "%" included, is
// sent as it stands, so a URL typed by the user can never be read as a format.
#pragma once

#include <string>

#include "capture/ip_camera_settings.h"

std::string IPCameraLoginURL(const IPCameraSettings& settings);
std::string IPCameraImageURL(const IPCameraSettings& settings);
