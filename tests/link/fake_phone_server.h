// A phone server with a fake owner: settings set by the test, lamps recorded, listeners on
// loopback ports the system chooses.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/camera_table.h"
#include "link/phone_server.h"
#include "platform/socket.h"
#include "tests/support/listening_port.h"

// The server and its owner in one object, so tests reach both by one name.
class FakePhoneServer : public PhoneServerOwner, public PhoneServer {
 public:
  FakePhoneServer() : PhoneServer(static_cast<PhoneServerOwner&>(*this)) {
    settings.UseRouter = 0;
    settings.ServerPort = 0;
    settings.ServerCmdPort = 0;
    settings.Location = "My Server";
    m_listenAddress = [] { return platform::kLoopbackAddress; };
  }
  ~FakePhoneServer() override {
    StopServer();
    DestroyLinks();
  }

  void Allow(int slot, const std::string& id) {
    settings.PhoneIMEI[slot] = id;
    settings.AccessIMEI[slot] = 1;
  }

  // Changes the settings while link threads may read them.
  template <typename Change>
  void ChangeSettings(Change change) {
    std::lock_guard lock(mutex_);
    change(settings);
  }

  LinkSettings CurrentLinkSettings() const override {
    std::lock_guard lock(mutex_);
    return settings;
  }

  std::int32_t MinimumFrameInterval() const override {
    std::lock_guard lock(mutex_);
    return settings.MaxFrameRate;
  }

  void SetLamp(int lamp, LampColor color) override {
    std::lock_guard lock(mutex_);
    lamps.emplace_back(lamp, color);
  }

  std::vector<std::pair<int, LampColor>> Lamps() const {
    std::lock_guard lock(mutex_);
    return lamps;
  }

  // Requests are recorded; a motion check is answered at once, reporting motion on camera
  // `motionCamera` when it is not negative, as the main window's handler would.
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override {
    {
      std::lock_guard lock(mutex_);
      requests.push_back(message);
    }
    if (message == WM_MOTION_CHECK && holdMotionChecks) {
      std::lock_guard lock(mutex_);
      heldMotionChecks.push_back(link);
    } else if (message == WM_MOTION_CHECK) {
      AnswerMotionCheck(*link);
    }
    return true;
  }

  // Waits for a held motion check and answers it; false when none comes.
  bool AnswerNextMotionCheck() {
    const std::shared_ptr<PhoneLink> link = TakeHeld(heldMotionChecks);
    if (link) AnswerMotionCheck(*link);
    return link != nullptr;
  }
  std::size_t RequestCount(ui::UINT message) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), message));
  }

  std::shared_ptr<FrameStore> CameraStore(int camera) override { return cameras.StoreOf(camera); }
  int CameraCount() const override { return cameras.CameraCount(); }
  bool IsCameraRecording(int camera) override { return (recordingMask.load() >> camera) & 1; }

  void StartCameraRecording(int camera) override { Record("start", camera); }
  void StopCameraRecording(int camera) override { Record("stop", camera); }
  std::vector<std::string> Recordings() const {
    std::lock_guard lock(mutex_);
    return recordings;
  }

  void ShowConnecting(int position) override { Record("show", position); }
  void SetConnectingProgress(int position) override { Record("pos", position); }
  void HideConnecting() override { Record("hide", 100); }
  std::vector<std::string> ConnectingEvents() const {
    std::lock_guard lock(mutex_);
    return connecting;
  }

  // The ports the listeners were given once they listen.
  std::uint16_t StreamPort() { return testsupport::WaitForListeningPort(m_listenStream); }
  std::uint16_t CommandPort() { return testsupport::WaitForListeningPort(m_listenCmd); }

  LinkSettings settings;
  std::atomic<int> motionCamera{-1};
  std::atomic<bool> holdMotionChecks{false};
  std::atomic<unsigned> recordingMask{0};
  CameraTable cameras;

 private:
  // The oldest request held in `held`, once one is there; nullptr after the time-out.
  std::shared_ptr<PhoneLink> TakeHeld(std::vector<std::shared_ptr<PhoneLink>>& held) {
    std::shared_ptr<PhoneLink> link;
    testsupport::WaitUntil([&] {
      std::lock_guard lock(mutex_);
      if (held.empty()) return false;
      link = held.front();
      held.erase(held.begin());
      return true;
    });
    return link;
  }

  void AnswerMotionCheck(PhoneLink& link) {
    const int camera = motionCamera.load();
    if (camera >= 0) link.ReportMotion(camera);
    link.standby.MotionCheckDone();
  }

  void Record(const std::string& what, int value) {
    std::lock_guard lock(mutex_);
    const std::string entry = what + " " + std::to_string(value);
    if (what == "start" || what == "stop") {
      recordings.push_back(entry);
    } else {
      connecting.push_back(entry);
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<int, LampColor>> lamps;
  std::vector<ui::UINT> requests;
  std::vector<std::string> recordings;
  std::vector<std::string> connecting;
  std::vector<std::shared_ptr<PhoneLink>> heldMotionChecks;
};
