// One configured network camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

// Longest login or image URL the settings dialog takes.
constexpr std::size_t kMaxIPCameraURLLength = 1024;

struct IPCameraSettings {
  std::string server;    // host name or address
  std::int32_t port = 0;  // TCP port of the camera's web server
  std::string login;
  std::string password;
  std::string loginURL;  // path and query of the login request: first %s login, second password
  std::string imageURL;  // path and query of the picture request
  // Not stored itself: the stored password value as it was found, when it could not be opened.
  // While no new password is typed in, saves write it back as it is, under the entry's index of
  // the time, so it stays with its camera when the entries before it are removed.
  std::optional<platform::RegistryValue> unreadablePassword = std::nullopt;

  bool PasswordUnreadable() const { return unreadablePassword.has_value(); }
  bool operator==(const IPCameraSettings&) const = default;
};
