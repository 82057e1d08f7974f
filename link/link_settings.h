// The settings the phone server reads, copied from the owner's settings record at the moment
// they are needed, so link threads never read a text while the main thread writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kMaxLinks = 8;

struct LinkSettings {
  std::int32_t UseRouter = 1;
  std::int32_t ServerPort = 7800;
  std::int32_t ServerCmdPort = 7801;
  std::string ServerPassword;
  // The stored password could not be read: every attempt is refused until one is set.
  bool ServerPasswordUnreadable = false;
  std::string Location;
  std::uint32_t RouterPrimeIP = 0;
  std::uint32_t RouterSecondIP = 0;
  std::int32_t EncodingQuality = 85;
  std::int32_t MaxFrameRate = 62;
  std::array<std::string, kMaxLinks> PhoneIMEI;
  std::array<std::int32_t, kMaxLinks> AccessIMEI{};
};
