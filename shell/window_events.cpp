#include "shell/window_events.h"

#include <utility>

#include "shell/rs_server_dlg.h"

CWindowEvents::CWindowEvents(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CWindowEvents::Register(ui::MessageTable& table) {
  table.OnMessage(WM_CORE_EVENTS, [this](ui::WPARAM, ui::LPARAM) {
    Show();
    return ui::LRESULT{0};
  });
}

void CWindowEvents::Queue(std::function<void()> show) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(show));
  if (m_wakePosted) return;
  // A window that is not open yet (or no more) takes no message: what is queued waits for the
  // next Show.
  m_wakePosted = m_dlg.PostMessage(WM_CORE_EVENTS);
}

void CWindowEvents::Show() {
  for (;;) {
    std::function<void()> show;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) {
        m_wakePosted = false;
        return;
      }
      show = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // A box shown here runs the window's loop, which may show the next ones: each is taken once.
    show();
  }
}

void CWindowEvents::LampChanged(int lamp, LampColor color) {
  Queue([this, lamp, color] { m_dlg.ShowLamp(lamp, color); });
}

void CWindowEvents::ConnectingShown(int position) {
  Queue([this, position] { m_dlg.ShowConnecting(position); });
}

void CWindowEvents::ConnectingMoved(int position) {
  Queue([this, position] { m_dlg.MoveConnecting(position); });
}

void CWindowEvents::ConnectingHidden() {
  Queue([this] { m_dlg.HideConnecting(); });
}

void CWindowEvents::RecordingChanged(bool active) {
  Queue([this, active] { m_dlg.Dvr().ShowRecording(active); });
}

void CWindowEvents::RecordingLampChanged(int camera, bool recording) {
  Queue([this, camera, recording] { m_dlg.Dvr().SetCameraIndicator(camera, recording, false); });
}

void CWindowEvents::SettingsChanged(const std::shared_ptr<const ServerSettings>& settings) {
  Queue([this, settings] { m_dlg.ShowSettings(*settings); });
}

void CWindowEvents::CamerasChanged(int count, const std::optional<std::vector<std::string>>& localDevices) {
  Queue([this, count, localDevices] { m_dlg.CameraCommands().ShowCameras(count, localDevices); });
}

void CWindowEvents::Message(const platform::MessageBoxRequest& message) {
  Queue([message] { platform::ShowMessageBox(message); });
}
