// What the link fuzz targets run a PhoneLink against: an owner that answers every request at
// once and keeps nothing, and a peer that plays the phone (or the relay) with the fuzzer's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "capture/camera_table.h"
#include "link/phone_link.h"
#include "link/phone_server_owner.h"

namespace linkfuzz {

inline const std::string kPhoneId = "123456789012345";

class FuzzOwner final : public PhoneServerOwner {
 public:
  explicit FuzzOwner(bool relay);

  LinkSettings CurrentLinkSettings() const override { return settings_; }
  std::int32_t MinimumFrameInterval() const override { return settings_.MaxFrameRate; }
  void SetLamp(int, LampColor) override {}
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override { return cameras_.StoreOf(camera); }
  int CameraCount() const override { return 1; }
  bool IsCameraRecording(int camera) override { return camera == 0; }
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  void ShowConnecting(int) override {}
  void SetConnectingProgress(int) override {}
  void HideConnecting() override {}

  // A new link of the phone, with waits short enough for many runs a second.
  std::shared_ptr<PhoneLink> NewLink();

  LinkSettings settings_;
  LinkTimings timings_;

 private:
  ServerStatus status_{*this};
  // Each run's link has one of its own, so the wrong passwords of earlier inputs slow no later
  // run; the previous run's link is gone when the next is made.
  std::unique_ptr<PasswordThrottle> throttle_;
  CameraTable cameras_;  // empty: every camera shows NO VIDEO
};

// Direct mode: hands one end of a socket pair to the link's thread of `channel` as a listener
// would, writes `bytes` into the other end, and once the link has read them all closes it and
// stops the link. Returns when every thread of the link has let it go.
void RunDirect(FuzzOwner& owner, Channel channel, std::span<const std::uint8_t> bytes);

// RunDirect after the password the owner accepts (the empty one), so the bytes reach what
// follows the handshake.
void RunDirectSignedIn(FuzzOwner& owner, Channel channel, std::span<const std::uint8_t> bytes);

// Relay mode: plays the relay on loopback; the streaming connection is sent `stream`, the command
// connection `command`, starting with the answers to their sign-ons.
void RunRelay(FuzzOwner& owner, std::span<const std::uint8_t> stream,
              std::span<const std::uint8_t> command);

// A token as the server reads it.
std::string Token(const std::string& text);

}  // namespace linkfuzz
