// A camera whose GetFrame answers are given by the test, one per call: a picture, or none
// (nullptr) for a camera that cannot give one.
#pragma once

#include <deque>
#include <memory>

#include "capture/capture_device.h"

class ScriptedCamera final : public CCaptureDevice {
 public:
  void Queue(std::unique_ptr<imaging::Picture> answer) { answers_.push_back(std::move(answer)); }

  HRESULT Run(bool on) override {
    m_state = on ? kCameraRunning : kCameraStopped;
    return S_OK;
  }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int, int) override {
    ++calls;
    if (answers_.empty()) return nullptr;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  void Close() override { m_state = kCameraStopped; }

  int calls = 0;

 private:
  std::deque<std::unique_ptr<imaging::Picture>> answers_;
};
