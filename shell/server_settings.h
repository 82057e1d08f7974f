// The whole persistent configuration of the server. Fields are named after the stored values
// that hold them; the record itself checks no range.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

constexpr int kAccessSlots = 8;
constexpr int kRecordingCameras = 6;

using RecordingCameraSet = std::bitset<kRecordingCameras>;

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
};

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
