#include "shell/settings_store.h"

#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/protected_value.h"
#include "platform/registry.h"

namespace {

// Present in every store past its first run; LoadSettings reads it before the rest.
constexpr const char* kFirstRunMarker = "ServerPort";

bool OpenSettingsKey(platform::RegistryKey& key) {
  if (SUCCEEDED(key.Open(platform::kSettingsKeyPath))) return true;
  ServerMessageBox("Error accessing registry.\n");
  return false;
}

std::uint32_t Dword(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The reading rules of SettingKind, one per kind of member.
class SettingsReader {
 public:
  explicit SettingsReader(const platform::RegistryKey& key) : key_(key) {}

  void Read(const std::string& name, const SettingsField&, std::int32_t& field) const {
    if (const auto value = key_.QueryDword(name)) field = static_cast<std::int32_t>(*value);
  }
  void Read(const std::string& name, const SettingsField&, std::uint32_t& field) const {
    if (const auto value = key_.QueryDword(name)) field = *value;
  }
  void Read(const std::string& name, const SettingsField&, bool& field) const {
    if (const auto value = key_.QueryDword(name)) field = *value != 0;
  }
  void Read(const std::string& name, const SettingsField& f, std::string& field) const {
    field = f.kind == SettingKind::Password
                ? platform::QueryPassword(key_, name, f.buffer)
                : key_.QueryString(name, f.buffer).value_or(std::string());
  }
  void Read(const std::string& name, const SettingsField& f, RecordingCameraSet& field) const {
    field = RecordingCamsFromText(key_.QueryString(name, f.buffer).value_or(std::string()));
  }
  // A date outside year >= 1900, month 1..12, day 1..31 leaves the field as it was.
  void Read(const std::string& name, const SettingsField& f, std::int64_t& field) const {
    std::int32_t year = 0, month = 0, day = 0;
    Read(name + "Year", f, year);
    Read(name + "Month", f, month);
    Read(name + "Day", f, day);
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return;
    platform::LocalTime midnight;
    midnight.year = year;
    midnight.month = month;
    midnight.day = day;
    const std::int64_t when = platform::FromLocalTime(midnight);
    if (when != -1) field = when;
  }

 private:
  const platform::RegistryKey& key_;
};

// Single writes are not checked: a value that failed is written again by the next save.
class SettingsWriter {
 public:
  explicit SettingsWriter(platform::RegistryKey& key) : key_(key) {}

  void Write(const std::string& name, const SettingsField&, std::int32_t field) {
    key_.SetDword(name, Dword(field));
  }
  void Write(const std::string& name, const SettingsField&, std::uint32_t field) {
    key_.SetDword(name, field);
  }
  void Write(const std::string& name, const SettingsField&, bool field) {
    key_.SetDword(name, field ? 1 : 0);
  }
  void Write(const std::string& name, const SettingsField& f, const std::string& field) {
    if (f.kind == SettingKind::Password) {
      platform::SetPassword(key_, name, field);
    } else {
      key_.SetString(name, field);
    }
  }
  void Write(const std::string& name, const SettingsField&, const RecordingCameraSet& field) {
    key_.SetString(name, RecordingCamsToText(field));
  }
  // Zeros when the local date of the instant cannot be determined.
  void Write(const std::string& name, const SettingsField&, std::int64_t field) {
    platform::LocalTime date;
    const bool known = platform::TryToLocalTime(field, date);
    key_.SetDword(name + "Year", known ? Dword(date.year) : 0);
    key_.SetDword(name + "Month", known ? Dword(date.month) : 0);
    key_.SetDword(name + "Day", known ? Dword(date.day) : 0);
  }

 private:
  platform::RegistryKey& key_;
};

void ReadSettings(const platform::RegistryKey& key, ServerSettings& s) {
  const SettingsReader reader(key);
  ForEachSetting(s, [&](const std::string& name, const SettingsField& field, auto& value) {
    if (name != kFirstRunMarker) reader.Read(name, field, value);
  });
}

void WriteSettings(platform::RegistryKey& key, const ServerSettings& s) {
  SettingsWriter writer(key);
  ForEachSetting(s, [&](const std::string& name, const SettingsField& field, const auto& value) {
    writer.Write(name, field, value);
  });
}

}  // namespace

bool LoadSettings(ServerSettings& settings, IPCameraList& ipCameras,
                  const FirstRunHook& firstRunSetup) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  if (const auto port = key.QueryDword(kFirstRunMarker)) {
    settings.ServerPort = static_cast<std::int32_t>(*port);
  } else {
    // The set-up's steps save through keys of their own; this one is closed meanwhile so that
    // what they write is what the rest of the load reads.
    key.Close();
    settings.RecordingPath = platform::ExecutableFolder() + "/data/";
    if (firstRunSetup) firstRunSetup(settings);
    if (!OpenSettingsKey(key)) return false;
  }
  ReadSettings(key, settings);
  ipCameras.LoadIPCameras(key);
  key.Close();
  return true;
}

bool SaveSettings(const ServerSettings& settings, const IPCameraList& ipCameras) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  WriteSettings(key, settings);
  ipCameras.SaveIPCameras(key);
  return SUCCEEDED(key.Close());
}

bool SaveIPCameras(const IPCameraList& ipCameras) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  ipCameras.SaveIPCameras(key);
  return SUCCEEDED(key.Close());
}
