#include "tests/store/settings_samples.h"

#include <sstream>

#include "platform/clock.h"

namespace storetest {

ServerSettings SampleSettings(int variant) {
  const int v = variant + 1;
  ServerSettings s;
  s.ServerPort = 9000 + v;
  s.ServerCmdPort = 9100 + v;
  s.ServerPassword = "pw-" + std::to_string(v) + "-Zebra!";
  s.Location = "Site " + std::to_string(v);
  s.EncodingQuality = 10 + v;
  s.RecordingQuality = 20 + v;
  s.MotionDetectionSensibility = 30 + v;
  s.MaxFrameRate = 100 + v;
  s.RecordingFrameRate = 1000 + v;
  s.UseRouter = v % 2;
  s.RouterPrimeIP = 0x0A000000u + static_cast<std::uint32_t>(v);
  s.RouterSecondIP = 0xC0A80000u + static_cast<std::uint32_t>(v);
  platform::LocalTime date;
  date.year = 2000 + v;
  date.month = v;
  date.day = 10 + v;
  s.LastUpdate = platform::FromLocalTime(date);
  for (int i = 0; i < kAccessSlots; ++i) {
    s.PhoneIMEI[i] = "35" + std::to_string(v) + std::string(12, static_cast<char>('0' + i));
    s.UserName[i] = "user " + std::to_string(v) + "." + std::to_string(i);
    s.AccessIMEI[i] = (i + v) % 2;
  }
  s.RecordingCams = RecordingCameraSet(variant % 2 ? 0b010101 : 0b101010);
  s.RecordingPath = "/srv/rec" + std::to_string(v) + "/";
  s.QuotaEnabled = variant % 2 == 0;
  s.QuotaDays = 200 + v;
  s.RecordOnStart = variant % 2 == 1;
  s.WebViewerEnabled = variant % 2 == 0;
  s.WebViewerPort = 8400 + v;
  return s;
}

IPCameraSettings SampleCamera(int variant, int index) {
  const std::string tag = std::to_string(variant) + "-" + std::to_string(index);
  IPCameraSettings camera;
  camera.server = "cam" + tag + ".lan";
  camera.port = 8000 + variant * 100 + index;
  camera.login = "admin" + tag;
  camera.password = "campw" + tag + "#Q";
  camera.loginURL = "/login.cgi?u=%s&p=%s&v=" + tag;
  camera.imageURL = "/img.cgi?cam=" + tag;
  return camera;
}

IPCameraList SampleCameras(int variant, int count) {
  IPCameraList list;
  for (int i = 0; i < count; ++i) list.AddIPCamera(SampleCamera(variant, i));
  return list;
}

std::string Describe(const ServerSettings& s) {
  std::ostringstream out;
  ForEachSetting(s, [&](const std::string& name, const SettingsField&, const auto& value) {
    out << name << "=" << value << " ";
  });
  return out.str();
}

std::string Describe(const IPCameraList& cameras) {
  std::ostringstream out;
  out << "count=" << cameras.Count();
  for (int i = 0; i < cameras.Count(); ++i) {
    const IPCameraSettings& c = cameras[i];
    out << " [" << c.server << " " << c.port << " " << c.login << " " << c.password << " "
        << c.loginURL << " " << c.imageURL << "]";
  }
  return out.str();
}

}  // namespace storetest
