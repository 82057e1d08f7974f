// One configured network camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest login or image URL the settings dialog takes.
constexpr std::size_t kMaxIPCameraURLLength = 1024;

struct IPCameraSettings {
  std::string server;    // host name or address
  std::int32_t port = 0;  // TCP port of the camera's web server
  std::string login;
  std::string password;
  std::string loginURL;  // path and query of the login request: first %s login, second password
  std::string imageURL;  // path and query of the picture request
  // Not stored: the stored password is there but could not be opened. While no new password is
  // typed in, saves leave the stored one as it is.
  bool passwordUnreadable = false;

  bool operator==(const IPCameraSettings&) const = default;
};
