// The server without its window: it owns the settings (an immutable record swapped whole on
// every change, which any thread reads), the IP camera list, the camera table, the phone server
// with its link table and listeners, and the recorder with the thread of its timer. It serves
// what the links and the recorder ask of their owner, and tells its observer what happened
// through CoreEvents; every message a part of it raises is handed to the observer too, so no
// thread of the server waits for a box. A window is one observer of it; the core itself needs
// none.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/camera_table.h"
#include "capture/camera_table_builder.h"
#include "capture/ip_camera_list.h"
#include "capture/video_device_ops.h"
#include "core/core_events.h"
#include "core/timer_thread.h"
#include "dvr/dvr_owner.h"
#include "dvr/dvr_recorder.h"
#include "link/phone_server.h"
#include "link/phone_server_owner.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "shell/server_settings.h"
#include "shell/settings_store.h"
#include "web/host_names.h"
#include "web/web_endpoint.h"

class CoreViewerSource;

class CServerCore final : public PhoneServerOwner,
                          public dvr::DVRRecorderOwner,
                          private platform::MessageReporter {
 public:
  // `events` outlives the core. From now until the core goes, every message reported by any
  // part of the program goes to `events` (platform::ReportMessage).
  explicit CServerCore(CoreEvents& events);
  ~CServerCore() override;
  CServerCore(const CServerCore&) = delete;
  CServerCore& operator=(const CServerCore&) = delete;

  // What the core is made of; tests hand in others before they are used.
  // The one clock of the server: the recorder's ticks and times, the links' pace, the relay
  // configuration's age.
  platform::Clock* m_clock = &platform::SystemClock::Instance();
  // The local devices' operations (V4L2) and the maker of network cameras (CIPCaptureDevice).
  VideoDeviceOps* m_devices;
  IPCameraFactory m_ipCameraFactory;
  // Where the relay configuration update reads its page.
  std::string m_relayConfigurationUrl;
  // The window the cameras draw their previews into; none: cameras without previews.
  ui::Dialog* m_previewWindow = nullptr;
  // Where the web viewer keeps its certificates and sessions (empty: the settings folder), and
  // the address it listens on (every one of the machine's).
  std::string m_webViewerFolder;
  std::uint32_t m_webViewerAddress = web::kAnyAddress;

  // The settings as they are now; the record is never changed once handed out.
  std::shared_ptr<const ServerSettings> Settings() const;
  std::shared_ptr<const IPCameraList> IPCameras() const;
  // Fills the settings and the IP camera list from the store; on a first run `firstRun` gets
  // the record being filled, and hands what it sets to ReplaceSettings to have it saved (and in
  // use at once). False when the store could not be opened (its message reported).
  bool LoadSettings(const FirstRunHook& firstRun);
  // Puts `settings` in use whole and saves it with the IP camera list; false when the save
  // failed (its message reported). A new motion sensitivity reaches every camera first.
  bool ReplaceSettings(const ServerSettings& settings);
  // The current record with `change` applied, put in use and saved; concurrent changes are
  // applied one after the other, so none is lost.
  bool ChangeSettings(const SettingsChange& change);
  // The IP camera list in use from now on; saved by the next save.
  void ReplaceIPCameras(const IPCameraList& cameras);
  // Writes every setting and the IP camera list; the IP camera list alone.
  bool SaveSettings();
  bool SaveIPCameras();

  // The start that follows the loaded settings: the camera table, the recorder, the server, and
  // with RecordOnStart set a recording run of the enabled cameras. What stands in the way is
  // reported, and nothing waits on it: the cameras that cannot be opened as they are tried, and
  // once the server serves, the IP cameras whose stored passwords could not be read.
  void Start();
  // The phone server; each does nothing in the state it would reach. A start updates the relay
  // configuration first when that is due.
  void StartServer();
  void StopServer();
  void RestartServer();
  PhoneServer& Server() { return m_phoneServer; }

  // The camera table: filled anew (reported with CamerasChanged), closed, rebuilt after the IP
  // camera list changed (a run going on starts again with the new table). One thread at a time
  // changes it.
  HRESULT InitCameras();
  void StopDevices();
  void RebuildCameras();
  CameraTable& Cameras() { return m_cameraTable; }
  // Run(on) on every camera of the table.
  void RunCameras(bool on);
  // True when `path` is the day file a run is writing.
  bool IsRecordingInto(const std::string& path);

  // Recording. A start begins a run at the RecordingFrameRate period; false (its message
  // reported) when it could not begin. Both report RecordingChanged.
  bool StartRecording();
  void StopRecording();
  // The bit of camera `camera` (0 to 5) of RecordingCams, set or cleared and saved; a run going
  // on starts again with the new set of cameras. Other indexes are refused.
  void SetRecordingCamera(int camera, bool on);
  CDVRRecorder* Recorder() { return m_recorder.get(); }

  // Shutdown: the web viewer, the server, the recording, the cameras. Safe to repeat.
  void Stop();

  // The web viewer, served from Start on while WebViewerEnabled is set, on WebViewerPort: turned
  // on, off or moved whenever those change, and a new server password ends its sessions. A port
  // it cannot listen on is reported. The endpoint serving now; none while it is off.
  web::WebEndpoint* WebViewer();

  // One motion check of every camera at 176 × 144, as a standby makes it: each camera renews its
  // reference. The last camera that saw motion, or -1.
  int CheckMotion();

  // What the links ask of their owner.
  LinkSettings CurrentLinkSettings() const override;
  std::int32_t MinimumFrameInterval() const override;
  void SetLamp(int lamp, LampColor color) override;
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override;
  int CameraCount() const override;
  bool IsCameraRecording(int camera) override;
  // A phone's requests: only one runs at a time.
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  void ShowConnecting(int position) override;
  void SetConnectingProgress(int position) override;
  void HideConnecting() override;

  // What the recorder asks of its owner.
  void StartTimer(ui::UINT id, std::uint32_t periodMs) override;
  void StopTimer(ui::UINT id) override;
  void SetCameraIndicator(int camera, bool recording, bool playing) override;
  platform::Clock& Clock() override { return *m_clock; }
  dvr::DVRSettings RecordingSettings() const override;
  std::bitset<resources::kCameras> RecordingCameras() const override;
  bool RecordingActive() const override { return m_recordingActive; }
  void RecordingFailed() override;

 private:
  void Report(const platform::MessageBoxRequest& message) override;
  // Puts a record in use (no save); the observer is told. True when it changed what the web
  // viewer is given (on or off, its port).
  bool Publish(std::shared_ptr<const ServerSettings> settings);
  void ApplyMotionSensitivity(std::int32_t sensitivity);
  // A phone's standby: the link's camera becomes the one that saw motion.
  void CheckMotion(PhoneLink& link);
  // Brings the web viewer in line with the settings in use (see WebViewer); the second only
  // when the caller's publish changed what the web viewer is given.
  void ApplyWebViewer();
  void ApplyWebViewerAfterChange(bool webViewerChanged);
  // NEXTCAM (+1) and PREVCAM (-1): the link's camera one on or back through the table, wrapping
  // at both ends, then every setting saved; nothing without cameras.
  void SwitchCamera(PhoneLink& link, int step);
  void OnRecorderTick();
  // A run going on ends and begins again, with fresh start records.
  void RestartRecording();
  void UpdateRelayConfiguration();
  // The IP cameras whose passwords could not be read from the store, in one message.
  void ReportUnreadableCameraPasswords();

  CoreEvents& m_events;
  platform::MessageReporter* m_previousReporter = nullptr;

  mutable std::mutex m_settingsMutex;
  std::shared_ptr<const ServerSettings> m_settings;
  std::shared_ptr<const IPCameraList> m_ipCameras;
  // Serialises the changes and saves of the settings.
  std::recursive_mutex m_changeMutex;

  CameraTable m_cameraTable;
  // Motion checks of the standby threads, one at a time: each camera keeps its reference.
  std::mutex m_motionMutex;

  PhoneServer m_phoneServer;

  // The recording lock: the recorder, its run, and the phones' recording requests.
  std::recursive_mutex m_recordingLock;
  std::unique_ptr<CDVRRecorder> m_recorder;
  // The recorder as link threads see it: they may ask before it exists (a first run can start
  // the server while the settings load).
  std::atomic<const CDVRRecorder*> m_sharedRecorder{nullptr};
  std::atomic<bool> m_recordingActive{false};
  // The web viewer: started, stopped and moved by one thread at a time (never a viewer's).
  std::mutex m_webViewerMutex;
  bool m_webViewerWanted = false;
  std::unique_ptr<CoreViewerSource> m_viewerSource;
  std::unique_ptr<web::WebEndpoint> m_webViewer;
  std::int32_t m_webViewerPort = 0;

  // Last: its thread calls into the recorder, so it ends before anything else goes.
  TimerThread m_recorderTimer;
};
