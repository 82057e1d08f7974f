#include "shell/server_settings.h"

#include "platform/clock.h"
#include "platform/socket.h"

ServerSettings::ServerSettings()
    : RouterPrimeIP(platform::InetAddr(ORVELO_RELAY_PRIME_IP)),
      RouterSecondIP(platform::InetAddr(ORVELO_RELAY_SECOND_IP)),
      LastUpdate(DefaultLastUpdate()) {
  RecordingCams.set();
}

std::string RecordingCamsToText(const RecordingCameraSet& cameras) {
  std::string text(kRecordingCameras, '0');
  for (int camera = 0; camera < kRecordingCameras; ++camera) {
    if (cameras.test(camera)) text[kRecordingCameras - 1 - camera] = '1';
  }
  return text;
}

RecordingCameraSet RecordingCamsFromText(const std::string& text) {
  RecordingCameraSet cameras;
  const std::size_t used = std::min<std::size_t>(text.size(), kRecordingCameras);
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
