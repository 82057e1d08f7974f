// An observer of the core for tests: it keeps what the core reported, in order, from whatever
// thread, as one line each ("lamp 1008 Grey", "recording on", "message File error: ...").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/core_events.h"

namespace coretest {

class RecordedEvents final : public CoreEvents {
 public:
  void LampChanged(int lamp, LampColor color) override {
    Add("lamp " + std::to_string(lamp) + " " + Name(color));
  }
  void ConnectingShown(int position) override { Add("connecting " + std::to_string(position)); }
  void ConnectingMoved(int position) override { Add("connecting at " + std::to_string(position)); }
  void ConnectingHidden() override { Add("connecting hidden"); }
  void RecordingChanged(bool active) override { Add(active ? "recording on" : "recording off"); }
  void RecordingLampChanged(int camera, bool recording) override {
    Add("record lamp " + std::to_string(camera) + (recording ? " on" : " off"));
  }
  void SettingsChanged(const std::shared_ptr<const ServerSettings>&) override { Add("settings"); }
  void CamerasChanged(int count, const std::optional<std::vector<std::string>>& devices) override {
    std::string line = "cameras " + std::to_string(count);
    if (devices) {
      for (const std::string& name : *devices) line += " " + name;
    } else {
      line += " (none listed)";
    }
    Add(line);
  }
  void Message(const platform::MessageBoxRequest& message) override { Add("message " + message.text); }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines that begin with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const std::string& line : Lines()) {
      if (line.rfind(prefix, 0) == 0) matching.push_back(line);
    }
    return matching;
  }

 private:
  static std::string Name(LampColor color) {
    switch (color) {
      case LampColor::Green: return "Green";
      case LampColor::Red: return "Red";
      case LampColor::Grey: return "Grey";
    }
    return "?";
  }
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace coretest
