// The main window and main controller: owns the settings, the phone server with its link table
// and listeners, and the status lamps. Worker threads reach it through its message queue.
#pragma once

#include <array>
#include <mutex>

#include "link/phone_server.h"
#include "shell/server_settings.h"
#include "ui/message_queue.h"

class CRSServerDlg : public PhoneServer {
 public:
  // Constructed on the thread that becomes the window's thread.
  CRSServerDlg();
  ~CRSServerDlg() override;

  // PhoneServer's owner interface.
  LinkSettings CurrentLinkSettings() const override;
  void SetLamp(int lamp, LampColor color) override;
  bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) override;

  // The window procedure: every message of the queue is dispatched here.
  ui::LRESULT WindowProc(const ui::Message& message);

  // The picture a status lamp shows now.
  LampColor Lamp(int lamp) const;

  ui::MessageQueue m_queue;
  ServerSettings m_settings;
  // Held by the main thread while it changes settings that worker threads read.
  mutable std::mutex m_settingsLock;

 private:
  static constexpr std::array<int, 5> kLamps = {kOffLamp, kListeningLamp, kRouterLamp,
                                                kStreamingLamp, kMotionLamp};
  std::array<LampColor, kLamps.size()> m_lampColors;
};
