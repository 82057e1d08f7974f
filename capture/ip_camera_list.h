// The configured network cameras, in the order they are shown, stored and connected.
#pragma once

#include <array>
#include <stdexcept>

#include "capture/ip_camera_settings.h"
#include "platform/registry.h"

constexpr int kMaxIPCameras = 16;

// A refused list operation; what() is the text shown to the user.
class IPCameraListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IPCameraList {
 public:
  int Count() const { return m_count; }

  // Appends a copy. With the list full it throws "Maximum number of IP cameras exceeded." and
  // the list is unchanged.
  void AddIPCamera(const IPCameraSettings& camera);
  // Removes entry `index`; the later entries move down by one.
  void RemoveIPCamera(int index);

  // Entry access; an index outside 0 .. Count() - 1 throws
  // "Out of bounds index for IP cameras array.".
  IPCameraSettings& operator[](int index);
  const IPCameraSettings& operator[](int index) const;

  // Writes NumIPCams, then each entry's six values. Values of entries past the count are left
  // in the key, unread. A password that could not be read at the load and is still empty is
  // written back as it was found. False when a password cannot be protected.
  bool SaveIPCameras(platform::RegistryKey& key) const;
  // Replaces the list with the key's: NumIPCams (missing: 0; above 16: the first 16) entries,
  // a missing text read as empty and a missing port as 0. An entry whose password does not open
  // is kept, with an empty password and the stored value in unreadablePassword.
  void LoadIPCameras(const platform::RegistryKey& key);

 private:
  void CheckIndex(int index) const;

  std::array<IPCameraSettings, kMaxIPCameras> m_entries;
  int m_count = 0;
};
