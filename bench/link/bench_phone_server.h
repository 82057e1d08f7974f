// A phone server for measurements: a thread of its own plays the main window, answering the
// motion checks posted to it in order; the links encode their frames themselves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "capture/camera_table.h"
#include "link/phone_server.h"

namespace bench {

using Clock = std::chrono::steady_clock;

class BenchPhoneServer : public PhoneServerOwner, public PhoneServer {
 public:
  // Direct mode on loopback ports the system chooses, an empty password, `phones` allowed IDs.
  BenchPhoneServer(int phones, std::int32_t maxFrameRate);
  ~BenchPhoneServer() override;

  static std::string PhoneId(int slot) { return "bench-phone-" + std::to_string(slot); }
  std::uint16_t StreamPort();
  std::uint16_t CommandPort();

  LinkSettings CurrentLinkSettings() const override { return settings_; }
  std::int32_t MinimumFrameInterval() const override { return settings_.MaxFrameRate; }
  void SetLamp(int, LampColor) override {}
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override { return cameras.StoreOf(camera); }
  int CameraCount() const override { return cameras.CameraCount(); }
  bool IsCameraRecording(int) override { return false; }
  void StartCameraRecording(int) override {}
  void StopCameraRecording(int) override {}
  void ShowConnecting(int) override {}
  void SetConnectingProgress(int) override {}
  void HideConnecting() override {}

  CameraTable cameras;

 private:
  void MainThread();

  LinkSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<ui::UINT, std::shared_ptr<PhoneLink>>> queue_;
  bool closing_ = false;
  std::thread main_;
};

}  // namespace bench
