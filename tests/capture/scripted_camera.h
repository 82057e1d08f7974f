// A camera whose pictures are given by the test, one each time a reader takes one: a picture,
// or none (nullptr) for a camera that has no new picture to give.
#pragma once

#include <deque>
#include <memory>

#include "capture/capture_device.h"

class ScriptedCamera final : public CCaptureDevice {
 public:
  ScriptedCamera() {
    m_frames->SetOnDemand([this](FrameStore& store) {
      ++calls;
      if (answers_.empty()) return;
      std::unique_ptr<imaging::Picture> answer = std::move(answers_.front());
      answers_.pop_front();
      if (answer) store.Publish(std::move(answer));
    });
  }
  ~ScriptedCamera() override { m_frames->SetOnDemand({}); }

  void Queue(std::unique_ptr<imaging::Picture> answer) { answers_.push_back(std::move(answer)); }

  HRESULT Run(bool on) override {
    m_state = on ? kCameraRunning : kCameraStopped;
    return S_OK;
  }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override {
    return FrameFromStore(width, height);
  }
  void Close() override { m_state = kCameraStopped; }

  int calls = 0;

 private:
  std::deque<std::unique_ptr<imaging::Picture>> answers_;
};
