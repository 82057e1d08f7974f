#include "core/server_core.h"

#include <string>
#include <utility>

#include "capture/ip_capture_device.h"
#include "core/core_viewer_source.h"
#include "capture/v4l2_device_ops.h"
#include "link/link_messages.h"
#include "platform/paths.h"
#include "shell/recording_settings_record.h"
#include "shell/relay_configuration_update.h"

namespace {

// The picture size of a motion check, and its byte count.
constexpr int kMotionWidth = 176;
constexpr int kMotionHeight = 144;
constexpr int kMotionBytes = kMotionWidth * kMotionHeight * 3;

}  // namespace

CServerCore::CServerCore(CoreEvents& events)
    : m_devices(&V4L2DeviceOps::Instance()),
      m_ipCameraFactory(CIPCaptureDevice::Connect),
      m_relayConfigurationUrl(RelayConfigurationUrl()),
      m_events(events),
      m_settings(std::make_shared<const ServerSettings>()),
      m_ipCameras(std::make_shared<const IPCameraList>()),
      m_phoneServer(*this),
      m_recorderTimer(*m_clock, [this] { OnRecorderTick(); }) {
  m_previousReporter = platform::InstallMessageReporter(this);
}

CServerCore::~CServerCore() {
  Stop();
  m_phoneServer.DestroyLinks();
  platform::InstallMessageReporter(m_previousReporter);
}

void CServerCore::Report(const platform::MessageBoxRequest& message) { m_events.Message(message); }

// Settings.

std::shared_ptr<const ServerSettings> CServerCore::Settings() const {
  std::lock_guard lock(m_settingsMutex);
  return m_settings;
}

std::shared_ptr<const IPCameraList> CServerCore::IPCameras() const {
  std::lock_guard lock(m_settingsMutex);
  return m_ipCameras;
}

bool CServerCore::Publish(std::shared_ptr<const ServerSettings> settings) {
  std::int32_t sensitivity = 0;
  bool sensitivityChanged = false;
  bool webViewerChanged = false;
  bool passwordChanged = false;
  {
    std::lock_guard lock(m_settingsMutex);
    sensitivityChanged = settings->MotionDetectionSensibility != m_settings->MotionDetectionSensibility;
    sensitivity = settings->MotionDetectionSensibility;
    webViewerChanged = settings->WebViewerEnabled != m_settings->WebViewerEnabled ||
                       settings->WebViewerPort != m_settings->WebViewerPort;
    passwordChanged = settings->ServerPassword != m_settings->ServerPassword ||
                      settings->ServerPasswordUnreadable != m_settings->ServerPasswordUnreadable;
    m_settings = settings;
  }
  if (sensitivityChanged) ApplyMotionSensitivity(sensitivity);
  if (passwordChanged) {
    std::lock_guard lock(m_webViewerMutex);
    if (m_webViewer) m_webViewer->PasswordChanged();
  }
  m_events.SettingsChanged(settings);
  return webViewerChanged;
}

bool CServerCore::LoadSettings(const FirstRunHook& firstRun) {
  ServerSettings loading;
  IPCameraList cameras;
  // The set-up's saves write the list as it was read so far.
  const FirstRunHook setUp = [&](ServerSettings& settings) {
    ReplaceIPCameras(cameras);
    const std::shared_ptr<const ServerSettings> before = Settings();
    const bool saved = firstRun(settings);
    // What the set-up put in use is what the load goes on with: Access Settings' restart may
    // have taken a relay configuration (new ports) into it that the set-up's record lacks.
    if (const std::shared_ptr<const ServerSettings> now = Settings(); now != before) settings = *now;
    return saved;
  };
  const bool loaded = ::LoadSettings(loading, cameras, firstRun ? setUp : FirstRunHook());
  {
    std::lock_guard lock(m_settingsMutex);
    m_ipCameras = std::make_shared<const IPCameraList>(std::move(cameras));
  }
  // A load after the start (the service's reload) turns the web viewer on, off or moves it.
  if (Publish(std::make_shared<const ServerSettings>(std::move(loading)))) ApplyWebViewer();
  return loaded;
}

bool CServerCore::ReplaceSettings(const ServerSettings& settings) {
  bool saved = false;
  bool webViewerChanged = false;
  {
    std::lock_guard change(m_changeMutex);
    webViewerChanged = Publish(std::make_shared<const ServerSettings>(settings));
    saved = SaveSettings();
  }
  ApplyWebViewerAfterChange(webViewerChanged);
  return saved;
}

bool CServerCore::ChangeSettings(const SettingsChange& change) {
  bool saved = false;
  bool webViewerChanged = false;
  {
    std::lock_guard lock(m_changeMutex);
    ServerSettings changed = *Settings();
    change(changed);
    webViewerChanged = Publish(std::make_shared<const ServerSettings>(changed));
    saved = SaveSettings();
  }
  ApplyWebViewerAfterChange(webViewerChanged);
  return saved;
}

void CServerCore::ApplyWebViewerAfterChange(bool webViewerChanged) {
  // Outside the change lock: stopping the web viewer waits for its viewers, and a viewer may be
  // waiting for that lock to save its recording request. Only by the thread whose change it
  // was: a viewer never changes these settings, so no viewer's thread waits for its own end.
  if (webViewerChanged) ApplyWebViewer();
}

void CServerCore::ReplaceIPCameras(const IPCameraList& cameras) {
  auto replaced = std::make_shared<const IPCameraList>(cameras);
  std::lock_guard lock(m_settingsMutex);
  m_ipCameras = std::move(replaced);
}

bool CServerCore::SaveSettings() {
  std::lock_guard lock(m_changeMutex);
  return ::SaveSettings(*Settings(), *IPCameras());
}

bool CServerCore::SaveIPCameras() {
  std::lock_guard lock(m_changeMutex);
  return ::SaveIPCameras(*IPCameras());
}

void CServerCore::ApplyMotionSensitivity(std::int32_t sensitivity) {
  std::lock_guard lock(m_motionMutex);
  for (int i = 0; i < m_cameraTable.CameraCount(); ++i) {
    m_cameraTable.WithCamera(i, [&](CCaptureDevice& camera) { camera.m_motionSensitivity = sensitivity; });
  }
}

// Start-up and the phone server.

void CServerCore::Start() {
  if (FAILED(InitCameras())) StopDevices();
  {
    std::lock_guard lock(m_recordingLock);
    m_recorder = std::make_unique<CDVRRecorder>(*this);
    m_sharedRecorder = m_recorder.get();
  }
  StartServer();
  // Stopped as the Record button stops it: RecordOnStart stays set.
  if (Settings()->RecordOnStart) StartRecording();
  {
    std::lock_guard lock(m_webViewerMutex);
    m_webViewerWanted = true;
  }
  ApplyWebViewer();
  ReportUnreadableCameraPasswords();
}

void CServerCore::ApplyWebViewer() {
  std::lock_guard lock(m_webViewerMutex);
  const std::shared_ptr<const ServerSettings> settings = Settings();
  const bool wanted = m_webViewerWanted && settings->WebViewerEnabled;
  if (m_webViewer && wanted && settings->WebViewerPort == m_webViewerPort) return;
  if (m_webViewer) {
    m_webViewer->Stop();
    m_webViewer.reset();
  }
  if (!wanted) return;
  if (settings->WebViewerPort < 1 || settings->WebViewerPort > 65535) {
    ServerMessageBox("The web viewer's port %d is not a port: set one from 1 to 65535.", settings->WebViewerPort);
    return;
  }
  web::EndpointOptions options;
  options.address = m_webViewerAddress;
  options.port = static_cast<std::uint16_t>(settings->WebViewerPort);
  options.folder = m_webViewerFolder.empty() ? platform::SettingsFolder() : m_webViewerFolder;
  if (!m_viewerSource) m_viewerSource = std::make_unique<CoreViewerSource>(*this);
  auto endpoint = std::make_unique<web::WebEndpoint>(*m_viewerSource, options);
  std::string error;
  if (!endpoint->Start(error)) {
    ServerMessageBox("%s", error.c_str());
    return;
  }
  m_webViewer = std::move(endpoint);
  m_webViewerPort = settings->WebViewerPort;
}

web::WebEndpoint* CServerCore::WebViewer() {
  std::lock_guard lock(m_webViewerMutex);
  return m_webViewer.get();
}

void CServerCore::ReportUnreadableCameraPasswords() {
  const std::shared_ptr<const IPCameraList> ipCameras = IPCameras();
  std::string cameras;
  for (int i = 0; i < ipCameras->Count(); ++i) {
    if (!(*ipCameras)[i].PasswordUnreadable()) continue;
    if (!cameras.empty()) cameras += ", ";
    cameras += (*ipCameras)[i].server;
  }
  if (!cameras.empty()) {
    ServerMessageBox("The stored password of these IP cameras could not be read: %s.\n"
                     "Enter it again in the IP camera list.\n",
                     cameras.c_str());
  }
}

void CServerCore::StartServer() {
  if (!m_phoneServer.m_serverStopped) return;
  UpdateRelayConfiguration();
  m_phoneServer.m_linkTimings.clock = m_clock;
  m_phoneServer.StartServer();
}

void CServerCore::UpdateRelayConfiguration() {
  ::UpdateRelayConfiguration(Settings()->LastUpdate, *m_clock, m_relayConfigurationUrl,
                             [this](const RelayConfiguration& configuration, std::int64_t now) {
                               ChangeSettings([&](ServerSettings& s) {
                                 StoreRelayConfiguration(configuration, now, s);
                               });
                             });
}

void CServerCore::StopServer() { m_phoneServer.StopServer(); }

void CServerCore::RestartServer() {
  StopServer();
  StartServer();
}

LinkSettings CServerCore::CurrentLinkSettings() const {
  const std::shared_ptr<const ServerSettings> s = Settings();
  LinkSettings out;
  out.UseRouter = s->UseRouter;
  out.ServerPort = s->ServerPort;
  out.ServerCmdPort = s->ServerCmdPort;
  out.ServerPassword = s->ServerPassword;
  out.ServerPasswordUnreadable = s->ServerPasswordUnreadable;
  out.Location = s->Location;
  out.RouterPrimeIP = s->RouterPrimeIP;
  out.RouterSecondIP = s->RouterSecondIP;
  out.EncodingQuality = s->EncodingQuality;
  out.MaxFrameRate = s->MaxFrameRate;
  out.PhoneIMEI = s->PhoneIMEI;
  out.AccessIMEI = s->AccessIMEI;
  return out;
}

std::int32_t CServerCore::MinimumFrameInterval() const { return Settings()->MaxFrameRate; }

void CServerCore::SetLamp(int lamp, LampColor color) { m_events.LampChanged(lamp, color); }

void CServerCore::ShowConnecting(int position) { m_events.ConnectingShown(position); }

void CServerCore::SetConnectingProgress(int position) { m_events.ConnectingMoved(position); }

void CServerCore::HideConnecting() { m_events.ConnectingHidden(); }

bool CServerCore::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  switch (message) {
    case WM_MOTION_CHECK:
      CheckMotion(*link);
      link->standby.MotionCheckDone();
      return true;
    case WM_NEXT_CAMERA:
      SwitchCamera(*link, 1);
      return true;
    case WM_PREV_CAMERA:
      SwitchCamera(*link, -1);
      return true;
    case WM_START_RECORDING:
      StartCameraRecording(link->stream.selectedCamera);
      return true;
    case WM_STOP_RECORDING:
      StopCameraRecording(link->stream.selectedCamera);
      return true;
    default:
      return false;
  }
}

int CServerCore::CheckMotion() {
  std::lock_guard lock(m_motionMutex);
  int seen = -1;
  // Every camera is asked, so each keeps its reference current.
  for (int i = 0; i < m_cameraTable.CameraCount(); ++i) {
    bool motion = false;
    m_cameraTable.WithCamera(
        i, [&](CCaptureDevice& camera) { motion = camera.DetectMotion(kMotionWidth, kMotionHeight, kMotionBytes); });
    if (motion) seen = i;
  }
  return seen;
}

void CServerCore::CheckMotion(PhoneLink& link) {
  const int camera = CheckMotion();
  if (camera >= 0) link.ReportMotion(camera);
}

void CServerCore::SwitchCamera(PhoneLink& link, int step) {
  const int count = m_cameraTable.CameraCount();
  if (count == 0) return;
  int camera = link.stream.selectedCamera + step;
  if (step > 0) camera %= count;
  if (camera < 0) camera = count - 1;
  link.stream.SelectCamera(camera);
  SaveSettings();
}

// Cameras.

std::shared_ptr<FrameStore> CServerCore::CameraStore(int camera) { return m_cameraTable.StoreOf(camera); }

int CServerCore::CameraCount() const { return m_cameraTable.CameraCount(); }

HRESULT CServerCore::InitCameras() {
  const std::shared_ptr<const IPCameraList> cameras = IPCameras();
  CameraTableBuilder builder(m_cameraTable,
                             {*cameras, Settings()->MotionDetectionSensibility, m_previewWindow},
                             *m_devices, m_ipCameraFactory);
  const HRESULT result = builder.InitCameras();
  m_events.CamerasChanged(m_cameraTable.CameraCount(), builder.OpenedDevices());
  return result;
}

void CServerCore::StopDevices() { m_cameraTable.StopDevices(); }

void CServerCore::RebuildCameras() {
  // A run going on stops before the table changes (no tick sees it half built) and starts again
  // after, with fresh start records for the cameras of the new table.
  std::lock_guard lock(m_recordingLock);
  const bool restart = m_recorder && m_recorder->IsRecording();
  if (restart) m_recorder->StopRecording();
  StopDevices();
  if (FAILED(InitCameras())) StopDevices();
  if (restart && m_recordingActive && !m_recorder->StartRecording(Settings()->RecordingFrameRate)) {
    RecordingFailed();
  }
}

bool CServerCore::IsRecordingInto(const std::string& path) {
  std::lock_guard lock(m_recordingLock);
  return m_recorder && m_recorder->IsRecordingInto(path);
}

void CServerCore::RunCameras(bool on) {
  for (int i = 0; i < m_cameraTable.CameraCount(); ++i) {
    m_cameraTable.WithCamera(i, [on](CCaptureDevice& camera) { camera.Run(on); });
  }
}

// Recording.

bool CServerCore::StartRecording() {
  std::lock_guard lock(m_recordingLock);
  if (!m_recorder || m_recordingActive) return false;
  m_recordingActive = true;
  if (m_recorder->StartRecording(Settings()->RecordingFrameRate)) {
    m_events.RecordingChanged(true);
    return true;
  }
  m_recordingActive = false;
  m_recorder->StopRecording();
  return false;
}

void CServerCore::StopRecording() {
  std::lock_guard lock(m_recordingLock);
  if (!m_recorder) return;
  const bool wasActive = m_recordingActive.exchange(false);
  m_recorder->StopRecording();
  if (wasActive) m_events.RecordingChanged(false);
}

void CServerCore::RestartRecording() {
  std::lock_guard lock(m_recordingLock);
  if (!m_recordingActive) return;
  StopRecording();
  StartRecording();
}

void CServerCore::RecordingFailed() {
  if (m_recordingActive.exchange(false)) m_events.RecordingChanged(false);
}

void CServerCore::SetRecordingCamera(int camera, bool on) {
  if (camera < 0 || camera >= resources::kCameras) return;
  std::lock_guard lock(m_recordingLock);
  ChangeSettings([&](ServerSettings& s) { s.RecordingCams.set(static_cast<std::size_t>(camera), on); });
  RestartRecording();
}

void CServerCore::StartCameraRecording(int camera) {
  std::lock_guard lock(m_recordingLock);
  if (camera < 0 || camera >= m_cameraTable.CameraCount() || IsCameraRecording(camera)) return;
  const bool running = m_recordingActive;
  if (!Settings()->RecordingCams.test(static_cast<std::size_t>(camera))) SetRecordingCamera(camera, true);
  if (!running) StartRecording();
}

void CServerCore::StopCameraRecording(int camera) {
  std::lock_guard lock(m_recordingLock);
  if (camera < 0 || camera >= m_cameraTable.CameraCount() || !IsCameraRecording(camera)) return;
  SetRecordingCamera(camera, false);
}

bool CServerCore::IsCameraRecording(int camera) {
  const CDVRRecorder* recorder = m_sharedRecorder;
  return recorder != nullptr && recorder->IsCameraRecording(camera);
}

void CServerCore::OnRecorderTick() {
  std::lock_guard lock(m_recordingLock);
  if (m_recorder) m_recorder->OnRecordTimer();
}

void CServerCore::StartTimer(ui::UINT, std::uint32_t periodMs) {
  m_recorderTimer.SetClock(*m_clock);
  m_recorderTimer.Start(periodMs);
}

void CServerCore::StopTimer(ui::UINT) { m_recorderTimer.Stop(); }

void CServerCore::SetCameraIndicator(int camera, bool recording, bool) {
  m_events.RecordingLampChanged(camera, recording);
}

dvr::DVRSettings CServerCore::RecordingSettings() const { return RecordingSettingsOf(*Settings()); }

std::bitset<resources::kCameras> CServerCore::RecordingCameras() const { return Settings()->RecordingCams; }

// Shutdown.

void CServerCore::Stop() {
  {
    std::lock_guard lock(m_webViewerMutex);
    m_webViewerWanted = false;
  }
  // First: its viewers read the cameras and ask for recordings.
  ApplyWebViewer();
  StopServer();
  StopRecording();
  StopDevices();
}
