// The main window and main controller: owns the settings, the phone server with its link table
// and listeners, and the status lamps. Worker threads reach it through its message queue.
#pragma once

#include <array>
#include <mutex>

#include "capture/camera_table.h"
#include "capture/ip_camera_list.h"
#include "link/phone_server.h"
#include "shell/server_settings.h"
#include "ui/message_queue.h"

class CRSServerDlg : public PhoneServer, public CameraTable {
 public:
  // Constructed on the thread that becomes the window's thread.
  CRSServerDlg();
  ~CRSServerDlg() override;

  // PhoneServer's owner interface.
  LinkSettings CurrentLinkSettings() const override;
  void SetLamp(int lamp, LampColor color) override;
  bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) override;
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) override;
  int CameraCount() const override { return CameraTable::CameraCount(); }
  // True when the DVR records camera `camera`; there is no recorder yet, so none is recorded.
  bool IsCameraRecording(int camera) override;
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  void ShowConnecting(int position) override;
  void SetConnectingProgress(int position) override;
  void HideConnecting() override;

  // The settings record and the IP camera list from the settings store, and back, whole.
  void LoadSettings();
  void SaveSettings();

  // The window procedure: every message of the queue is dispatched here.
  ui::LRESULT WindowProc(const ui::Message& message);

  // The handlers of the link threads' requests, on the window's thread.
  void OnNextCamera(PhoneLink& link);
  void OnPrevCamera(PhoneLink& link);
  void OnFrameRequest(PhoneLink& link);
  void OnMotionCheck(PhoneLink& link);
  void OnStartRecording(PhoneLink& link);
  void OnStopRecording(PhoneLink& link);

  // The picture a status lamp shows now.
  LampColor Lamp(int lamp) const;

  // The "Connecting..." window's state, as the window's thread last set it.
  struct ConnectingState {
    bool visible = false;
    int position = 0;
  };
  ConnectingState Connecting() const { return m_connecting; }

  ui::MessageQueue m_queue;
  ServerSettings m_settings;
  IPCameraList m_ipCameras;
  // Held by the main thread while it changes settings that worker threads read.
  mutable std::mutex m_settingsLock;
  // Lets one recording request of the phones run at a time.
  platform::CriticalSection m_recordingLock;

 private:
  // The link a request names, when it is still in the table; requests for links a restart
  // replaced are not carried out.
  PhoneLink* CurrentLink(const ui::Message& message) const;
  void DispatchLinkRequest(const ui::Message& message);

  static constexpr std::array<int, 5> kLamps = {kOffLamp, kListeningLamp, kRouterLamp,
                                                kStreamingLamp, kMotionLamp};
  std::array<LampColor, kLamps.size()> m_lampColors;
  ConnectingState m_connecting;
};
