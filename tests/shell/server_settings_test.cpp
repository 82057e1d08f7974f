#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shell/server_settings.h"

namespace {

TEST(ServerSettings, ConstructsWithTheDefaults) {
  const ServerSettings s;
  EXPECT_EQ(s.ServerPort, 7800);
  EXPECT_EQ(s.ServerCmdPort, 7801);
  EXPECT_EQ(s.ServerPassword, "");
  EXPECT_EQ(s.Location, "My Server");
  EXPECT_EQ(s.EncodingQuality, 85);
  EXPECT_EQ(s.RecordingQuality, 100);
  EXPECT_EQ(s.MotionDetectionSensibility, 50);
  EXPECT_EQ(s.MaxFrameRate, 62);
  EXPECT_EQ(s.RecordingFrameRate, 10000);
  EXPECT_EQ(s.UseRouter, 1);
  EXPECT_EQ(s.RouterPrimeIP, 0x7F000001u);
  EXPECT_EQ(s.RouterSecondIP, 0x7F000001u);
  EXPECT_EQ(s.RecordingCams.count(), 6u);
  EXPECT_EQ(s.RecordingPath, "");
  EXPECT_FALSE(s.QuotaEnabled);
  EXPECT_EQ(s.QuotaDays, 60);
  EXPECT_FALSE(s.WebViewerEnabled);
  EXPECT_EQ(s.WebViewerPort, 8443);
  for (int i = 0; i < kAccessSlots; ++i) {
    EXPECT_EQ(s.PhoneIMEI[i], "");
    EXPECT_EQ(s.UserName[i], "");
    EXPECT_EQ(s.AccessIMEI[i], 0);
  }
  const platform::LocalTime last = platform::ToLocalTime(s.LastUpdate);
  EXPECT_EQ(last.year, 1971);
  EXPECT_EQ(last.month, 1);
  EXPECT_EQ(last.day, 1);
  EXPECT_EQ(last.hour, 0);
  EXPECT_EQ(last.minute, 0);
}

struct CamsCase {
  const char* text;
  unsigned long mask;
};

TEST(RecordingCams, ReadsTheTextForm) {
  const CamsCase cases[] = {
      {"000101", 0b000101}, {"1", 0b000001},      {"10", 0b000010}, {"", 0},
      {"111111", 0b111111}, {"0000001", 0b000000},  // only the first six characters count
      {"100000", 0b100000}, {"00x1", 0b000001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordingCamsFromText(c.text).to_ulong(), c.mask) << c.text;
  }
}

TEST(RecordingCams, WritesSixCharactersCameraFiveFirst) {
  EXPECT_EQ(RecordingCamsToText(RecordingCameraSet(0b000101)), "000101");
  EXPECT_EQ(RecordingCamsToText(RecordingCameraSet(0b000001)), "000001");
  EXPECT_EQ(RecordingCamsToText(RecordingCameraSet(0b111111)), "111111");
  EXPECT_EQ(RecordingCamsToText(RecordingCameraSet()), "000000");
  for (unsigned long mask = 0; mask < 64; ++mask) {
    EXPECT_EQ(RecordingCamsFromText(RecordingCamsToText(RecordingCameraSet(mask))).to_ulong(), mask);
  }
}

}  // namespace
