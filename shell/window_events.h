// The main window as the core's observer: what the core reports, from any thread, is queued and
// shown on the window's thread in the order it happened, from the window's message loop (a
// posted message wakes it) or at once when the window asks (after a command it gave the core).
// Nothing the core reports ever waits for the window, and nothing waits for a box's answer: while
// a box is open its own loop goes on showing what follows, lamps and further boxes alike.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/core_events.h"
#include "ui/message_table.h"
#include "ui/window_messages.h"

class CRSServerDlg;

// Wakes the window's thread to show what the core reported.
inline constexpr ui::UINT WM_CORE_EVENTS = ui::WM_APP + 65;

class CWindowEvents final : public CoreEvents {
 public:
  explicit CWindowEvents(CRSServerDlg& dlg);

  void Register(ui::MessageTable& table);
  // Window's thread: shows everything reported so far, oldest first.
  void Show();
  // Any thread: `work` runs on the window's thread once what was reported before it is shown.
  void After(std::function<void()> work);

  void LampChanged(int lamp, LampColor color) override;
  void ConnectingShown(int position) override;
  void ConnectingMoved(int position) override;
  void ConnectingHidden() override;
  void RecordingChanged(bool active) override;
  void RecordingLampChanged(int camera, bool recording) override;
  void SettingsChanged(const std::shared_ptr<const ServerSettings>& settings) override;
  void CamerasChanged(int count, const std::optional<std::vector<std::string>>& localDevices) override;
  void Message(const platform::MessageBoxRequest& message) override;

 private:
  // With the mutex held: posts a wake unless one is on its way.
  void WakeLocked();

  CRSServerDlg& m_dlg;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  // A wake is posted and its message not handled yet.
  bool m_wakePosted = false;
};
