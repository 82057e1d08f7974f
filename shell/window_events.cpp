#include "shell/window_events.h"

#include <utility>

#include "shell/rs_server_dlg.h"

CWindowEvents::CWindowEvents(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CWindowEvents::Register(ui::MessageTable& table) {
  table.OnMessage(WM_CORE_EVENTS, [this](ui::WPARAM, ui::LPARAM) {
    {
      std::lock_guard lock(m_mutex);
      m_wakePosted = false;
    }
    Show();
    return ui::LRESULT{0};
  });
}

void CWindowEvents::After(std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(work));
  WakeLocked();
}

void CWindowEvents::WakeLocked() {
  if (m_wakePosted) return;
  // A window that is closed takes no message: what is queued waits for the next Show.
  m_wakePosted = m_dlg.PostMessage(WM_CORE_EVENTS);
}

void CWindowEvents::Show() {
  for (;;) {
    std::function<void()> show;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) return;
      show = std::move(m_queue.front());
      m_queue.pop_front();
      // Should this one be a box, the window's loop runs while it is open and shows the rest:
      // each is taken once, and none waits for the box's answer.
      if (!m_queue.empty()) WakeLocked();
    }
    show();
  }
}

void CWindowEvents::LampChanged(int lamp, LampColor color) {
  After([this, lamp, color] { m_dlg.ShowLamp(lamp, color); });
}

void CWindowEvents::ConnectingShown(int position) {
  After([this, position] { m_dlg.ShowConnecting(position); });
}

void CWindowEvents::ConnectingMoved(int position) {
  After([this, position] { m_dlg.MoveConnecting(position); });
}

void CWindowEvents::ConnectingHidden() {
  After([this] { m_dlg.HideConnecting(); });
}

void CWindowEvents::RecordingChanged(bool active) {
  After([this, active] { m_dlg.Dvr().ShowRecording(active); });
}

void CWindowEvents::RecordingLampChanged(int camera, bool recording) {
  After([this, camera, recording] { m_dlg.Dvr().SetCameraIndicator(camera, recording, false); });
}

void CWindowEvents::SettingsChanged(const std::shared_ptr<const ServerSettings>& settings) {
  After([this, settings] { m_dlg.ShowSettings(*settings); });
}

void CWindowEvents::CamerasChanged(int count, const std::optional<std::vector<std::string>>& localDevices) {
  After([this, count, localDevices] { m_dlg.CameraCommands().ShowCameras(count, localDevices); });
}

void CWindowEvents::Message(const platform::MessageBoxRequest& message) {
  After([message] { platform::ShowMessageBox(message); });
}
