#include "shell/settings_store.h"

#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/protected_value.h"
#include "platform/registry.h"

namespace {

// Read buffer sizes of the texts, terminating NUL included.
constexpr std::size_t kLongText = 1024;   // ServerPassword, Location, RecordingPath
constexpr std::size_t kShortText = 32;    // PhoneIMEIi, UserNamei, RecordingCams

std::string Indexed(const char* name, int index) { return name + std::to_string(index); }

bool OpenSettingsKey(platform::RegistryKey& key) {
  if (SUCCEEDED(key.Open(platform::kSettingsKeyPath))) return true;
  ServerMessageBox("Error accessing registry.\n");
  return false;
}

// The reading rules: a number is taken only from a 4-byte REG_DWORD, otherwise the field keeps
// its value; a text that is missing, of another type, unterminated or too long reads as empty.
class SettingsReader {
 public:
  explicit SettingsReader(const platform::RegistryKey& key) : key_(key) {}

  void Number(const std::string& name, std::int32_t& field) const {
    if (const auto value = key_.QueryDword(name)) field = static_cast<std::int32_t>(*value);
  }
  void Number(const std::string& name, std::uint32_t& field) const {
    if (const auto value = key_.QueryDword(name)) field = *value;
  }
  void Text(const std::string& name, std::size_t buffer, std::string& field) const {
    field = key_.QueryString(name, buffer).value_or(std::string());
  }

 private:
  const platform::RegistryKey& key_;
};

// LastUpdate is kept as the local calendar date of the update, read back as that day's local
// midnight. A date outside year >= 1900, month 1..12, day 1..31 leaves the field as it was.
void ReadLastUpdate(const SettingsReader& read, std::int64_t& lastUpdate) {
  std::int32_t year = 0, month = 0, day = 0;
  read.Number("LastUpdateYear", year);
  read.Number("LastUpdateMonth", month);
  read.Number("LastUpdateDay", day);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return;
  platform::LocalTime midnight;
  midnight.year = year;
  midnight.month = month;
  midnight.day = day;
  const std::int64_t when = platform::FromLocalTime(midnight);
  if (when != -1) lastUpdate = when;
}

void ReadSettings(const platform::RegistryKey& key, ServerSettings& s) {
  const SettingsReader read(key);
  read.Number("ServerCmdPort", s.ServerCmdPort);
  s.ServerPassword = platform::QueryPassword(key, "ServerPassword", kLongText);
  read.Text("Location", kLongText, s.Location);
  read.Number("EncodingQuality", s.EncodingQuality);
  read.Number("RecordingQuality", s.RecordingQuality);
  read.Number("MotionDetectionSensibility", s.MotionDetectionSensibility);
  read.Number("MaxFrameRate", s.MaxFrameRate);
  read.Number("RecordingFrameRate", s.RecordingFrameRate);
  read.Number("UseRouter", s.UseRouter);
  read.Number("RouterPrimeIP", s.RouterPrimeIP);
  read.Number("RouterSecondIP", s.RouterSecondIP);
  ReadLastUpdate(read, s.LastUpdate);
  for (int i = 0; i < kAccessSlots; ++i) {
    read.Text(Indexed("PhoneIMEI", i), kShortText, s.PhoneIMEI[i]);
    read.Text(Indexed("UserName", i), kShortText, s.UserName[i]);
    read.Number(Indexed("AccessIMEI", i), s.AccessIMEI[i]);
  }
  std::string cams;
  read.Text("RecordingCams", kShortText, cams);
  s.RecordingCams = RecordingCamsFromText(cams);
  read.Text("RecordingPath", kLongText, s.RecordingPath);
  if (const auto quota = key.QueryDword("QuotaEnabled")) s.QuotaEnabled = *quota != 0;
  read.Number("QuotaDays", s.QuotaDays);
}

std::uint32_t Dword(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Every value in the order of the record's fields. Single writes are not checked: a value that
// failed is written again by the next save.
void WriteSettings(platform::RegistryKey& key, const ServerSettings& s) {
  key.SetDword("ServerPort", Dword(s.ServerPort));
  key.SetDword("ServerCmdPort", Dword(s.ServerCmdPort));
  platform::SetPassword(key, "ServerPassword", s.ServerPassword);
  key.SetString("Location", s.Location);
  key.SetDword("EncodingQuality", Dword(s.EncodingQuality));
  key.SetDword("RecordingQuality", Dword(s.RecordingQuality));
  key.SetDword("MotionDetectionSensibility", Dword(s.MotionDetectionSensibility));
  key.SetDword("MaxFrameRate", Dword(s.MaxFrameRate));
  key.SetDword("RecordingFrameRate", Dword(s.RecordingFrameRate));
  key.SetDword("UseRouter", Dword(s.UseRouter));
  key.SetDword("RouterPrimeIP", s.RouterPrimeIP);
  key.SetDword("RouterSecondIP", s.RouterSecondIP);
  platform::LocalTime date;
  const bool known = platform::TryToLocalTime(s.LastUpdate, date);
  key.SetDword("LastUpdateYear", known ? Dword(date.year) : 0);
  key.SetDword("LastUpdateMonth", known ? Dword(date.month) : 0);
  key.SetDword("LastUpdateDay", known ? Dword(date.day) : 0);
  for (int i = 0; i < kAccessSlots; ++i) {
    key.SetString(Indexed("PhoneIMEI", i), s.PhoneIMEI[i]);
    key.SetString(Indexed("UserName", i), s.UserName[i]);
    key.SetDword(Indexed("AccessIMEI", i), Dword(s.AccessIMEI[i]));
  }
  key.SetString("RecordingCams", RecordingCamsToText(s.RecordingCams));
  key.SetString("RecordingPath", s.RecordingPath);
  key.SetDword("QuotaEnabled", s.QuotaEnabled ? 1 : 0);
  key.SetDword("QuotaDays", Dword(s.QuotaDays));
}

}  // namespace

bool LoadSettings(ServerSettings& settings, IPCameraList& ipCameras,
                  const FirstRunHook& firstRunSetup) {
  platform::RegistryKey key;
  if (!OpenSettingsKey(key)) return false;
  if (const auto port = key.QueryDword("ServerPort")) {
    settings.ServerPort = static_cast<std::int32_t>(*port);
  } else {
    // The set-up's steps save through keys of their own; this one is closed meanwhile so that
    // what they write is what the rest of the load reads.
    key.Close();
    settings.RecordingPath = platform::FirstRunRecordingFolder(platform::ExecutableFolder());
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
