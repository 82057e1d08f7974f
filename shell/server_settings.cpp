#include "shell/server_settings.h"

#include <algorithm>
#include <array>

#include "platform/clock.h"
#include "platform/socket.h"

namespace {

// Read buffer sizes of the texts, terminating NUL included.
constexpr std::size_t kLongText = 1024;
constexpr std::size_t kShortText = 32;

using S = ServerSettings;
using K = SettingKind;

constexpr std::array kFields = {
    SettingsField{"ServerPort", K::Number, 0, &S::ServerPort},
    SettingsField{"ServerCmdPort", K::Number, 0, &S::ServerCmdPort},
    SettingsField{"ServerPassword", K::Password, kLongText, &S::ServerPassword},
    SettingsField{"Location", K::Text, kLongText, &S::Location},
    SettingsField{"EncodingQuality", K::Number, 0, &S::EncodingQuality},
    SettingsField{"RecordingQuality", K::Number, 0, &S::RecordingQuality},
    SettingsField{"MotionDetectionSensibility", K::Number, 0, &S::MotionDetectionSensibility},
    SettingsField{"MaxFrameRate", K::Number, 0, &S::MaxFrameRate},
    SettingsField{"RecordingFrameRate", K::Number, 0, &S::RecordingFrameRate},
    SettingsField{"UseRouter", K::Number, 0, &S::UseRouter},
    SettingsField{"RouterPrimeIP", K::Number, 0, &S::RouterPrimeIP},
    SettingsField{"RouterSecondIP", K::Number, 0, &S::RouterSecondIP},
    SettingsField{"LastUpdate", K::Date, 0, &S::LastUpdate},
    SettingsField{"PhoneIMEI", K::Text, kShortText, &S::PhoneIMEI},
    SettingsField{"UserName", K::Text, kShortText, &S::UserName},
    SettingsField{"AccessIMEI", K::Number, 0, &S::AccessIMEI},
    SettingsField{"RecordingCams", K::CameraSet, kShortText, &S::RecordingCams},
    SettingsField{"RecordingPath", K::Text, kLongText, &S::RecordingPath},
    SettingsField{"QuotaEnabled", K::Flag, 0, &S::QuotaEnabled},
    SettingsField{"QuotaDays", K::Number, 0, &S::QuotaDays},
    SettingsField{"RecordOnStart", K::Flag, 0, &S::RecordOnStart},
    SettingsField{"WebViewerEnabled", K::Flag, 0, &S::WebViewerEnabled},
    SettingsField{"WebViewerPort", K::Number, 0, &S::WebViewerPort},
};

// Each kind is read and written for one kind of member only.
constexpr bool KindFitsMember(const SettingsField& f) {
  const auto holds = [&f]<typename M>(M) { return std::holds_alternative<M>(f.member); };
  switch (f.kind) {
    case K::Number:
      return holds(SettingsMember<std::int32_t>{}) || holds(SettingsMember<std::uint32_t>{}) ||
             holds(SettingsSlots<std::int32_t>{});
    case K::Flag: return holds(SettingsMember<bool>{});
    case K::Text: return (holds(SettingsMember<std::string>{}) || holds(SettingsSlots<std::string>{})) && f.buffer > 0;
    case K::Password: return holds(SettingsMember<std::string>{}) && f.buffer > 0;
    case K::Date: return holds(SettingsMember<std::int64_t>{});
    case K::CameraSet: return holds(SettingsMember<RecordingCameraSet>{}) && f.buffer > 0;
  }
  return false;
}
static_assert(std::all_of(kFields.begin(), kFields.end(), KindFitsMember));

}  // namespace

std::span<const SettingsField> SettingsFields() { return kFields; }

ServerSettings::ServerSettings()
    : RouterPrimeIP(platform::InetAddr(ORVELO_RELAY_PRIME_IP)),
      RouterSecondIP(platform::InetAddr(ORVELO_RELAY_SECOND_IP)),
      LastUpdate(DefaultLastUpdate()) {
  RecordingCams.set();
}

bool AnyPhoneHasAccess(const ServerSettings& settings) {
  if (settings.ServerPassword.empty() || settings.ServerPasswordUnreadable) return false;
  return std::any_of(settings.AccessIMEI.begin(), settings.AccessIMEI.end(),
                     [](std::int32_t flag) { return flag != 0; });
}

std::string RecordingCamsToText(const RecordingCameraSet& cameras) {
  std::string text(resources::kCameras, '0');
  for (int camera = 0; camera < resources::kCameras; ++camera) {
    if (cameras.test(camera)) text[resources::kCameras - 1 - camera] = '1';
  }
  return text;
}

RecordingCameraSet RecordingCamsFromText(const std::string& text) {
  RecordingCameraSet cameras;
  const std::size_t used = std::min<std::size_t>(text.size(), resources::kCameras);
  for (std::size_t camera = 0; camera < used; ++camera) {
    if (text[used - 1 - camera] == '1') cameras.set(camera);
  }
  return cameras;
}

std::int64_t DefaultLastUpdate() {
  platform::LocalTime midnight;
  midnight.year = 1971;
  midnight.month = 1;
  midnight.day = 1;
  return platform::FromLocalTime(midnight);
}
