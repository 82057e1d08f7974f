// The whole persistent configuration of the server. Fields are named after the stored values
// that hold them; the record itself checks no range.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "resources/resource_ids.h"

constexpr int kAccessSlots = 8;

using RecordingCameraSet = std::bitset<resources::kCameras>;

struct ServerSettings {
  ServerSettings();

  std::int32_t ServerPort = 7800;
  std::int32_t ServerCmdPort = 7801;
  std::string ServerPassword;
  std::string Location = "My Server";
  std::int32_t EncodingQuality = 85;
  std::int32_t RecordingQuality = 100;
  std::int32_t MotionDetectionSensibility = 50;
  std::int32_t MaxFrameRate = 62;            // milliseconds between streamed frames
  std::int32_t RecordingFrameRate = 10000;   // milliseconds between recorded frames
  std::int32_t UseRouter = 1;                // 1 relay mode, 0 direct mode
  std::uint32_t RouterPrimeIP;               // first octet in the most significant byte
  std::uint32_t RouterSecondIP;
  std::int64_t LastUpdate;                   // seconds since 1 January 1970 UTC
  std::array<std::string, kAccessSlots> PhoneIMEI;
  std::array<std::string, kAccessSlots> UserName;
  std::array<std::int32_t, kAccessSlots> AccessIMEI{};
  RecordingCameraSet RecordingCams;
  std::string RecordingPath;
  bool QuotaEnabled = false;
  std::int32_t QuotaDays = 60;
  bool RecordOnStart = false;                // a recording run starts with every server start
  // The web viewer: off until the user turns it on; HTTPS and WebSocket on this port.
  bool WebViewerEnabled = false;
  std::int32_t WebViewerPort = 8443;

  // Not stored: the stored ServerPassword is there but could not be opened. No phone is let in
  // and a save leaves the stored value as it is, until a new password is set.
  bool ServerPasswordUnreadable = false;
};

// How a field is stored and read back.
enum class SettingKind {
  Number,     // REG_DWORD; taken only from a 4-byte REG_DWORD, otherwise the field keeps its value
  Flag,       // REG_DWORD written as 1 or 0; read as a number, set by any value but 0
  Text,       // REG_SZ; missing, of another type, unterminated or too long for the buffer: empty
  Password,   // a protected block (a plain REG_SZ is taken as it stands); otherwise as a text
  Date,       // the local calendar date, as REG_DWORDs name + "Year", "Month" and "Day", read
              // back as that day's local midnight
  CameraSet,  // REG_SZ in the six-character text form, read as a text
};

template <typename T>
using SettingsMember = T ServerSettings::*;
// A field held once per access-list entry.
template <typename T>
using SettingsSlots = std::array<T, kAccessSlots> ServerSettings::*;

using SettingsMemberRef =
    std::variant<SettingsMember<std::int32_t>, SettingsMember<std::uint32_t>, SettingsMember<bool>,
                 SettingsMember<std::string>, SettingsMember<std::int64_t>,
                 SettingsMember<RecordingCameraSet>, SettingsSlots<std::int32_t>,
                 SettingsSlots<std::string>>;

// One row of the table of stored fields.
struct SettingsField {
  const char* name;  // the stored value; a per-entry field gets the entry's digit appended
  SettingKind kind;
  std::size_t buffer;  // texts: the read buffer in bytes, the terminating NUL included
  SettingsMemberRef member;

  bool PerSlot() const {
    return std::holds_alternative<SettingsSlots<std::int32_t>>(member) ||
           std::holds_alternative<SettingsSlots<std::string>>(member);
  }
};

// Every stored field of the record, in the order they are written. Adding a setting is a member
// above and a row of this table.
std::span<const SettingsField> SettingsFields();

// Calls visit(name, field, value) for every stored value in the written order, `value` being
// the field's member in `settings` (const when `settings` is). A run of per-entry rows is
// visited entry by entry: the first row's value of entry 0, the next row's of entry 0, ...
template <typename Settings, typename Visit>
void ForEachSetting(Settings& settings, Visit&& visit) {
  static_assert(std::is_same_v<std::remove_const_t<Settings>, ServerSettings>);
  const std::span<const SettingsField> fields = SettingsFields();
  for (std::size_t row = 0; row < fields.size();) {
    std::size_t end = row + 1;
    if (fields[row].PerSlot()) {
      while (end < fields.size() && fields[end].PerSlot()) ++end;
    }
    const int entries = fields[row].PerSlot() ? kAccessSlots : 1;
    for (int slot = 0; slot < entries; ++slot) {
      for (std::size_t r = row; r < end; ++r) {
        const SettingsField& field = fields[r];
        std::visit(
            [&](auto member) {
              using Member = decltype(member);
              if constexpr (std::is_same_v<Member, SettingsSlots<std::int32_t>> ||
                            std::is_same_v<Member, SettingsSlots<std::string>>) {
                visit(field.name + std::to_string(slot), field,
                      (settings.*member)[static_cast<std::size_t>(slot)]);
              } else {
                visit(std::string(field.name), field, settings.*member);
              }
            },
            field.member);
      }
    }
    row = end;
  }
}

// False when no phone may reach the server: no server password is set (or the stored one could
// not be read), or no entry of the access list has its access flag.
bool AnyPhoneHasAccess(const ServerSettings& settings);

// Writes the fields one command edited into a settings record, and no others.
using SettingsChange = std::function<void(ServerSettings&)>;

// The text form of the recording selection: six characters, camera 5 first, camera 0 last.
std::string RecordingCamsToText(const RecordingCameraSet& cameras);
// Only the first six characters count, the last of them for camera 0; a shorter text fills the
// cameras from camera 0 up. Any character but "1" leaves its camera off.
RecordingCameraSet RecordingCamsFromText(const std::string& text);

// Local midnight at the start of 1 January 1971: old enough that the first start updates the
// relay configuration.
std::int64_t DefaultLastUpdate();
