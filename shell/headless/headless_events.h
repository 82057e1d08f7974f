// The server core's observer when there is no window: every message the server shows becomes one
// line on standard error, caption and text, and takes its box's default answer (nobody waits
// for one). Of the lamps it keeps only what tells that the listeners serve; the "Connecting..."
// window and the recording lamps have nowhere to show.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/core_events.h"

class HeadlessEvents final : public CoreEvents {
 public:
  void LampChanged(int lamp, LampColor color) override;
  void ConnectingShown(int) override {}
  void ConnectingMoved(int) override {}
  void ConnectingHidden() override {}
  void RecordingChanged(bool) override {}
  void RecordingLampChanged(int, bool) override {}
  void SettingsChanged(const std::shared_ptr<const ServerSettings>&) override {}
  void CamerasChanged(int, const std::optional<std::vector<std::string>>&) override {}
  // Any thread, at once: the line is written by the message boxes' own standard-error form.
  void Message(const platform::MessageBoxRequest& message) override;

  // Waits until the listeners' lamp is green (direct mode serves), at most `timeout`; false
  // when it did not turn green in time.
  bool WaitListening(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool listening_ = false;
};
