#include "dvr/dvr_controls.h"

#include "capture/preview_picture.h"
#include "dvr/recorded_files_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "dvr/select_recording_dlg.h"
#include "resources/bitmap.h"
#include "resources/resource_ids.h"
#include "ui/dialog_units.h"

namespace {

// The window has previews, lamps and boxes for cameras 0 to 3 only.
constexpr int kWindowCameras = 4;

}  // namespace

CDVRControls::CDVRControls(ui::Dialog& window, dvr::DVRHost& host) : m_window(window), m_host(host) {}

CDVRControls::~CDVRControls() = default;

void CDVRControls::Register(ui::MessageTable& table) {
  table.OnCommand(IDC_RECORD, [this] { OnRecord(); });
  table.OnCommand(IDC_PLAY, [this] { OnPlay(); });
  table.OnCommand(IDC_FASTER, [this] {
    if (m_playbackActive && m_player) m_player->PlayFaster();
  });
  table.OnCommand(IDC_SLOWER, [this] {
    if (m_playbackActive && m_player) m_player->PlaySlower();
  });
  table.OnCommandRange(IDC_FIRST_ENABLE_RECORDING, IDC_FIRST_ENABLE_RECORDING + dvr::kDvrCameras - 1,
                       [this](int id) { OnEnableRecording(id); });
  table.OnCommand(ID_RECORDED_FILES, [this] { OnRecordedFiles(); });
  table.OnCommand(ID_DVR_SETTINGS, [this] { OnDvrSettings(); });
  table.OnMessage(ui::WM_HSCROLL, [this](ui::WPARAM wParam, ui::LPARAM) {
    OnHScroll(ui::LOWORD(wParam));
    return ui::LRESULT{0};
  });
  table.OnMessage(dvr::WM_DVR_CAMERA_RECORDING, [this](ui::WPARAM camera, ui::LPARAM start) {
    CameraRecordingRequest(static_cast<int>(camera), start != 0);
    return ui::LRESULT{0};
  });
}

void CDVRControls::Create() {
  const std::bitset<dvr::kDvrCameras> cams = m_host.RecordingCameras();
  for (int i = 0; i < kWindowCameras; ++i) {
    if (m_window.HasItem(IDC_FIRST_ENABLE_RECORDING + i)) {
      m_window.CheckDlgButton(IDC_FIRST_ENABLE_RECORDING + i,
                              cams.test(static_cast<std::size_t>(i)) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    }
  }
  m_recorder = std::make_unique<CDVRRecorder>(*this);
  m_sharedRecorder = m_recorder.get();
  m_player = std::make_unique<CDVRPlayer>(*this);
}

void CDVRControls::RecordOnStart() {
  if (m_host.RecordingSettings().RecordOnStart && !m_recordingActive) OnRecord();
}

void CDVRControls::Stop() {
  if (m_player) m_player->StopPlayback();
  if (m_recorder) m_recorder->StopRecording();
}

void CDVRControls::WhileCamerasChange(const std::function<void()>& change) {
  const bool restart = m_recorder && m_recorder->IsRecording();
  if (restart) m_recorder->StopRecording();
  change();
  // Record may have been pressed meanwhile (under a message box of the change).
  if (!restart || !m_recordingActive) return;
  if (!m_recorder->StartRecording(m_host.RecordingSettings().RecordingFrameRate)) RecordingFailed();
}

bool CDVRControls::OnTimer(ui::UINT id) {
  if (id == CDVRRecorder::kTimerId && m_recorder) {
    m_recorder->OnRecordTimer();
    return true;
  }
  if (id == CDVRPlayer::kTimerId && m_player) {
    m_player->OnPlayTimer();
    return true;
  }
  return false;
}

void CDVRControls::OnRecord() {
  if (!m_recorder) return;
  m_recordingActive = !m_recordingActive;
  if (m_recordingActive) {
    m_window.SetDlgItemText(IDC_RECORD, "Stop");
    m_window.EnableItem(IDC_PLAY, false);
    m_window.EnableItem(IDC_FASTER, false);
    m_window.EnableItem(IDC_SLOWER, false);
    if (m_recorder->StartRecording(m_host.RecordingSettings().RecordingFrameRate)) return;
    m_recordingActive = false;
  }
  ShowIdle();
  m_recorder->StopRecording();
}

void CDVRControls::ShowIdle() {
  m_window.SetDlgItemText(IDC_RECORD, "Record");
  m_window.EnableItem(IDC_PLAY, true);
  m_window.EnableItem(IDC_FASTER, false);
  m_window.EnableItem(IDC_SLOWER, false);
}

void CDVRControls::RecordingFailed() {
  m_recordingActive = false;
  ShowIdle();
}

void CDVRControls::OnPlay() {
  if (!m_player) return;
  m_playbackActive = !m_playbackActive;
  if (m_playbackActive) {
    m_host.RunCameras(false);
    m_window.SetDlgItemText(IDC_PLAY, "Stop");
    m_window.EnableItem(IDC_RECORD, false);
    m_window.EnableItem(IDC_FASTER, true);
    m_window.EnableItem(IDC_SLOWER, true);
    if (m_player->StartPlayback()) {
      m_window.EnableItem(IDC_TRACKBAR, true);
      return;
    }
    OnPlay();
    return;
  }
  m_host.RunCameras(true);
  m_window.SetDlgItemText(IDC_PLAY, "Play");
  m_window.EnableItem(IDC_RECORD, true);
  m_window.EnableItem(IDC_FASTER, false);
  m_window.EnableItem(IDC_SLOWER, false);
  m_player->StopPlayback();
  m_window.EnableItem(IDC_TRACKBAR, false);
  m_window.Item(IDC_TRACKBAR).SetPos(0);
}

void CDVRControls::PlaybackEnded() {
  if (m_playbackActive) OnPlay();
}

void CDVRControls::OnHScroll(ui::UINT code) {
  if (!m_player) return;
  m_player->PausePlayback();
  const auto seek = [this] { m_player->SeekTo(m_trackbarPos * CDVRPlayer::kTrackbarUnit); };
  switch (code) {
    case ui::TB_PAGEUP:
    case ui::TB_PAGEDOWN:
      m_trackbarPos = m_window.Item(IDC_TRACKBAR).GetPos();
      seek();
      break;
    case ui::TB_ENDTRACK:
      seek();
      break;
    case ui::TB_THUMBTRACK:
      break;
    default:
      // The thumb's position is taken from the trackbar itself: the notice carries only 16
      // bits of it, too few for a day file over 512 MiB. Keyboard moves store it too, so the
      // seek at the end of tracking goes where the thumb now is.
      m_trackbarPos = m_window.Item(IDC_TRACKBAR).GetPos();
      break;
  }
}

void CDVRControls::OnEnableRecording(int id) {
  const int camera = id - IDC_FIRST_ENABLE_RECORDING;
  if (!m_window.HasItem(id)) return;
  SetCameraBit(camera, m_window.IsDlgButtonChecked(id) == ui::BST_CHECKED);
}

void CDVRControls::SetCameraBit(int camera, bool on) {
  m_host.ChangeRecordingSettings(
      [&](dvr::DVRSettings& s) { s.RecordingCams.set(static_cast<std::size_t>(camera), on); });
  // A run going on restarts with the new set of cameras and fresh start records.
  if (m_recordingActive) {
    for (int i = 0; i < 2; ++i) {
      m_window.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(IDC_RECORD, ui::BN_CLICKED), 0);
    }
  }
}

void CDVRControls::SetCameraRecording(int camera, bool on) {
  if (camera < 0 || camera >= dvr::kDvrCameras) return;
  if (m_host.RecordingCameras().test(static_cast<std::size_t>(camera)) == on) return;
  const int box = IDC_FIRST_ENABLE_RECORDING + camera;
  if (m_window.HasItem(box)) m_window.CheckDlgButton(box, on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  SetCameraBit(camera, on);
}

void CDVRControls::EnableCameraRecording(int camera) { SetCameraRecording(camera, true); }
void CDVRControls::DisableCameraRecording(int camera) { SetCameraRecording(camera, false); }

void CDVRControls::StartCameraRecording(int camera) {
  if (!m_window.Queue().OnWindowThread()) {
    m_window.PostMessage(dvr::WM_DVR_CAMERA_RECORDING, static_cast<ui::WPARAM>(camera), 1);
    return;
  }
  CameraRecordingRequest(camera, true);
}

void CDVRControls::StopCameraRecording(int camera) {
  if (!m_window.Queue().OnWindowThread()) {
    m_window.PostMessage(dvr::WM_DVR_CAMERA_RECORDING, static_cast<ui::WPARAM>(camera), 0);
    return;
  }
  CameraRecordingRequest(camera, false);
}

void CDVRControls::CameraRecordingRequest(int camera, bool start) {
  std::lock_guard guard(m_recordingLock);
  if (camera < 0 || camera >= m_host.CameraCount()) return;
  if (start) {
    if (IsCameraRecording(camera)) return;
    const bool running = m_recordingActive;
    EnableCameraRecording(camera);
    if (!running) OnRecord();
  } else if (IsCameraRecording(camera)) {
    DisableCameraRecording(camera);
  }
}

bool CDVRControls::IsCameraRecording(int camera) const {
  const CDVRRecorder* recorder = m_sharedRecorder;
  return recorder != nullptr && recorder->IsCameraRecording(camera);
}

bool CDVRControls::RefusesFullScreen() {
  if (!m_playbackActive) return false;
  m_window.MessageBox("Full screen view not available during playback.", "Orvelo Server Message",
                      platform::MessageIcon::Warning);
  return true;
}

void CDVRControls::OnRecordedFiles() {
  dvr::DVRSettings edited = m_host.RecordingSettings();
  const auto recordingInto = [this](const std::string& path) {
    return m_recorder && m_recorder->IsRecordingInto(path);
  };
  if (!RunRecordedFilesCommand(edited, &m_window, recordingInto)) return;
  m_host.ChangeRecordingSettings([&](dvr::DVRSettings& s) {
    s.QuotaEnabled = edited.QuotaEnabled;
    s.QuotaDays = edited.QuotaDays;
  });
}

void CDVRControls::OnDvrSettings() {
  dvr::DVRSettings edited = m_host.RecordingSettings();
  if (!RunRecordingSettingsCommand(edited, &m_window)) return;
  m_host.ChangeRecordingSettings([&](dvr::DVRSettings& s) { TakeRecordingSettings(edited, s); });
}

void CDVRControls::StartTimer(ui::UINT id, std::uint32_t periodMs) { m_window.SetTimer(id, periodMs); }

void CDVRControls::StopTimer(ui::UINT id) { m_window.KillTimer(id); }

void CDVRControls::SetCameraIndicator(int camera, bool recording, bool playing) {
  const int lamp = IDC_FIRST_LAMP + camera;
  if (camera < 0 || camera >= kWindowCameras || !m_window.HasItem(lamp)) return;
  const int bitmap = recording ? resources::IDB_LAMP_RED
                     : playing ? resources::IDB_LAMP_GREEN
                               : resources::IDB_LAMP_GREY;
  m_window.SetDlgItemBitmap(lamp, resources::LoadBitmap(bitmap));
}

std::bitset<dvr::kDvrCameras> CDVRControls::RecordingCameras() const {
  return m_host.RecordingCameras();
}

std::unique_ptr<imaging::Picture> CDVRControls::CameraFrame(int camera, int width, int height) {
  return m_host.CameraFrame(camera, width, height);
}

bool CDVRControls::ChooseRecording(const std::string& folder, std::string& dateText) {
  return ChooseRecordingDate(folder, &m_window, dateText);
}

bool CDVRControls::PreviewSize(int camera, int& width, int& height) const {
  const int preview = IDC_FIRST_PREVIEW + camera;
  if (camera < 0 || camera >= kWindowCameras || !m_window.HasItem(preview)) return false;
  const ui::PixelRect r = ui::ToPixels(m_window.Item(preview).Rect());
  width = r.width;
  height = r.height;
  return true;
}

void CDVRControls::ShowPicture(int camera, const imaging::Picture& picture,
                               std::vector<ui::PictureText> texts) {
  ShowInPreview(m_window, IDC_FIRST_PREVIEW + camera, picture, std::move(texts));
}

void CDVRControls::SetTrackbarRange(int max, int lineSize, int pageSize) {
  ui::Control& trackbar = m_window.Item(IDC_TRACKBAR);
  trackbar.SetRange(0, max);
  trackbar.SetLineSize(lineSize);
  trackbar.SetPageSize(pageSize);
}

void CDVRControls::SetTrackbarPos(int pos) { m_window.Item(IDC_TRACKBAR).SetPos(pos); }
