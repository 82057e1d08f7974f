#include "shell/settings_store.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/protected_value.h"
#include "platform/registry.h"

namespace {

// Present in every store past its first run; LoadSettings reads it before the rest.
constexpr const char* kFirstRunMarker = "ServerPort";

void ReportStoreError() { ServerMessageBox("Error accessing registry.\n"); }

bool OpenSettingsKey(platform::RegistryKey& key) {
  if (SUCCEEDED(key.Open(platform::kSettingsKeyPath))) return true;
  ReportStoreError();
  return false;
}

std::uint32_t Dword(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The reading rules of SettingKind, one per kind of member.
class SettingsReader {
 public:
  SettingsReader(const SettingsValueSource& source, bool& passwordUnreadable)
      : source_(source), passwordUnreadable_(passwordUnreadable) {}

  void Read(const std::string& name, const SettingsField&, std::int32_t& field) const {
    if (const auto value = Dword(name)) field = static_cast<std::int32_t>(*value);
  }
  void Read(const std::string& name, const SettingsField&, std::uint32_t& field) const {
    if (const auto value = Dword(name)) field = *value;
  }
  void Read(const std::string& name, const SettingsField&, bool& field) const {
    if (const auto value = Dword(name)) field = *value != 0;
  }
  void Read(const std::string& name, const SettingsField& f, std::string& field) const {
    if (f.kind != SettingKind::Password) {
      field = Text(name, f.buffer);
      return;
    }
    const std::optional<std::string> password = platform::PasswordOf(source_(name), f.buffer);
    field = password.value_or(std::string());
    passwordUnreadable_ = !password;
  }
  void Read(const std::string& name, const SettingsField& f, RecordingCameraSet& field) const {
    field = RecordingCamsFromText(Text(name, f.buffer));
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
  std::optional<std::uint32_t> Dword(const std::string& name) const {
    const auto value = source_(name);
    return value ? platform::DwordOf(*value) : std::nullopt;
  }
  std::string Text(const std::string& name, std::size_t buffer) const {
    const auto value = source_(name);
    return value ? platform::StringOf(*value, buffer).value_or(std::string()) : std::string();
  }

  const SettingsValueSource& source_;
  bool& passwordUnreadable_;
};

// Single writes are not checked: a value that failed is written again by the next save. A
// password that cannot be protected is the exception: it fails the save, as nothing else may
// stand in for it.
class SettingsWriter {
 public:
  SettingsWriter(platform::RegistryKey& key, bool keepStoredPassword)
      : key_(key), keepStoredPassword_(keepStoredPassword) {}

  bool Failed() const { return failed_; }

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
      if (!keepStoredPassword_ && FAILED(platform::SetPassword(key_, name, field))) failed_ = true;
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
  const bool keepStoredPassword_;
  bool failed_ = false;
};

// False when a password could not be protected.
bool WriteSettings(platform::RegistryKey& key, const ServerSettings& s) {
  SettingsWriter writer(key, s.ServerPasswordUnreadable);
  ForEachSetting(s, [&](const std::string& name, const SettingsField& field, const auto& value) {
    writer.Write(name, field, value);
  });
  return !writer.Failed();
}

// A store past its first run that holds no server password and lets no phone in: what a set-up
// cancelled at every step leaves once anything else saved the record (the relay configuration
// update does at the first server start). Nobody could ever reach that server. A password that
// is stored but does not open is another matter: the start asks for a new one.
bool NobodyMayReach(const ServerSettings& s) {
  if (!s.ServerPassword.empty() || s.ServerPasswordUnreadable) return false;
  return std::none_of(s.AccessIMEI.begin(), s.AccessIMEI.end(), [](std::int32_t access) { return access != 0; });
}

// The record (but ServerPort) and the list from the open key, which it closes.
void ReadStore(platform::RegistryKey& key, ServerSettings& settings, IPCameraList& ipCameras) {
  ReadSettingsValues([&key](const std::string& name) { return key.QueryValue(name); }, settings);
  ipCameras.LoadIPCameras(key);
  key.Close();
}

}  // namespace

void ReadSettingsValues(const SettingsValueSource& source, ServerSettings& settings) {
  const SettingsReader reader(source, settings.ServerPasswordUnreadable);
  ForEachSetting(settings, [&](const std::string& name, const SettingsField& field, auto& value) {
    if (name != kFirstRunMarker) reader.Read(name, field, value);
  });
}

bool LoadSettings(ServerSettings& settings, IPCameraList& ipCameras,
                  const FirstRunHook& firstRunSetup) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  if (const auto port = key.QueryDword(kFirstRunMarker)) {
    settings.ServerPort = static_cast<std::int32_t>(*port);
    ReadStore(key, settings, ipCameras);
    // The set-up again for a store that lets nobody in; after the list is loaded, as the
    // set-up's saves write the list too.
    if (firstRunSetup && NobodyMayReach(settings)) firstRunSetup(settings);
    return true;
  }
  // The set-up's steps save through keys of their own; this one is closed meanwhile so that
  // what they write is what the rest of the load reads.
  key.Close();
  settings.RecordingPath = platform::FirstRunRecordingFolder(platform::ExecutableFolder());
  // When a save of the set-up failed the store does not hold what the user confirmed: the
  // record keeps it for this run instead of reading the store back.
  const bool stored = !firstRunSetup || firstRunSetup(settings);
  if (!OpenSettingsKey(key)) return false;
  if (stored) {
    ReadStore(key, settings, ipCameras);
  } else {
    ipCameras.LoadIPCameras(key);
    key.Close();
  }
  return true;
}

bool SaveSettings(const ServerSettings& settings, const IPCameraList& ipCameras) {
  platform::RegistryKey key;
  // A key dropped unclosed is rolled back: a failed save leaves the store as it was.
  const bool saved = SUCCEEDED(key.Open(platform::kSettingsKeyPath)) && WriteSettings(key, settings) &&
                     ipCameras.SaveIPCameras(key) && SUCCEEDED(key.Close());
  if (!saved) ReportStoreError();
  return saved;
}

bool SaveIPCameras(const IPCameraList& ipCameras) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  ipCameras.SaveIPCameras(key);
  return SUCCEEDED(key.Close());
}
