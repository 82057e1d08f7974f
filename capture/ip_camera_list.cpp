#include "capture/ip_camera_list.h"

#include <algorithm>
#include <string>

#include "platform/protected_value.h"

namespace {

// Texts are read into buffers of this size; the URLs get room for their longest form and its NUL.
constexpr std::size_t kTextBuffer = 1024;
constexpr std::size_t kURLBuffer = kMaxIPCameraURLLength + 1;

std::string Indexed(const char* name, int index) { return name + std::to_string(index); }

}  // namespace

void IPCameraList::AddIPCamera(const IPCameraSettings& camera) {
  if (m_count >= kMaxIPCameras) throw IPCameraListError("Maximum number of IP cameras exceeded.");
  m_entries[m_count++] = camera;
}

void IPCameraList::RemoveIPCamera(int index) {
  CheckIndex(index);
  for (int i = index; i + 1 < m_count; ++i) m_entries[i] = std::move(m_entries[i + 1]);
  m_entries[--m_count] = IPCameraSettings();
}

IPCameraSettings& IPCameraList::operator[](int index) {
  CheckIndex(index);
  return m_entries[index];
}

const IPCameraSettings& IPCameraList::operator[](int index) const {
  CheckIndex(index);
  return m_entries[index];
}

void IPCameraList::CheckIndex(int index) const {
  if (index < 0 || index >= m_count) {
    throw IPCameraListError("Out of bounds index for IP cameras array.");
  }
}

bool IPCameraList::SaveIPCameras(platform::RegistryKey& key) const {
  bool protectedAll = true;
  key.SetDword("NumIPCams", static_cast<std::uint32_t>(m_count));
  for (int i = 0; i < m_count; ++i) {
    const IPCameraSettings& camera = m_entries[i];
    key.SetString(Indexed("IPCamServer", i), camera.server);
    key.SetDword(Indexed("IPCamPort", i), static_cast<std::uint32_t>(camera.port));
    key.SetString(Indexed("IPCamLogin", i), camera.login);
    const std::string password = Indexed("IPCamPwd", i);
    if (camera.unreadablePassword && camera.password.empty()) {
      key.SetValue(password, camera.unreadablePassword->type, camera.unreadablePassword->data);
    } else {
      protectedAll = SUCCEEDED(platform::SetPassword(key, password, camera.password)) && protectedAll;
    }
    key.SetString(Indexed("IPCamLoginURL", i), camera.loginURL);
    key.SetString(Indexed("IPCamImageURL", i), camera.imageURL);
  }
  return protectedAll;
}

void IPCameraList::LoadIPCameras(const platform::RegistryKey& key) {
  const std::uint32_t stored = key.QueryDword("NumIPCams").value_or(0);
  m_count = static_cast<int>(std::min<std::uint32_t>(stored, kMaxIPCameras));
  for (int i = 0; i < kMaxIPCameras; ++i) {
    IPCameraSettings camera;
    if (i < m_count) {
      const auto text = [&](const char* name, std::size_t buffer) {
        return key.QueryString(Indexed(name, i), buffer).value_or(std::string());
      };
      camera.server = text("IPCamServer", kTextBuffer);
      camera.port = static_cast<std::int32_t>(key.QueryDword(Indexed("IPCamPort", i)).value_or(0));
      camera.login = text("IPCamLogin", kTextBuffer);
      const auto stored = key.QueryValue(Indexed("IPCamPwd", i));
      const auto password = platform::PasswordOf(stored, kTextBuffer);
      camera.password = password.value_or(std::string());
      if (!password) camera.unreadablePassword = stored;
      camera.loginURL = text("IPCamLoginURL", kURLBuffer);
      camera.imageURL = text("IPCamImageURL", kURLBuffer);
    }
    m_entries[i] = std::move(camera);
  }
}
