#include "shell/dvr_controls.h"

#include "capture/preview_picture.h"
#include "dvr/recorded_files_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "dvr/select_recording_dlg.h"
#include "resources/bitmap.h"
#include "shell/recording_settings_record.h"
#include "shell/rs_server_dlg.h"
#include "ui/dialog_units.h"

CDVRControls::CDVRControls(CRSServerDlg& dlg) : m_dlg(dlg), m_player(*this) {}

CDVRControls::~CDVRControls() = default;

void CDVRControls::Register(ui::MessageTable& table) {
  table.OnCommand(resources::IDC_RECORD, [this] { OnRecord(); });
  table.OnCommand(resources::IDC_PLAY, [this] { OnPlay(); });
  table.OnCommand(resources::IDC_FASTER, [this] {
    if (m_playbackActive) m_player.PlayFaster();
  });
  table.OnCommand(resources::IDC_SLOWER, [this] {
    if (m_playbackActive) m_player.PlaySlower();
  });
  table.OnCommandRange(resources::IDC_ENABLE_RECORDING, resources::IDC_ENABLE_RECORDING + resources::kCameras - 1,
                       [this](int id) { OnEnableRecording(id); });
  table.OnCommand(resources::ID_RECORDED_FILES, [this] { OnRecordedFiles(); });
  table.OnCommand(resources::ID_DVR_SETTINGS, [this] { OnDvrSettings(); });
  table.OnMessage(ui::WM_HSCROLL, [this](ui::WPARAM wParam, ui::LPARAM) {
    OnHScroll(ui::LOWORD(wParam));
    return ui::LRESULT{0};
  });
  table.OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
    if (id == resources::IDT_PLAYER) m_player.OnPlayTimer();
    return ui::LRESULT{0};
  });
}

void CDVRControls::Stop() {
  m_player.StopPlayback();
  m_dlg.Core().StopRecording();
  m_dlg.ShowEvents();
}

void CDVRControls::OnRecord() {
  CServerCore& core = m_dlg.Core();
  if (core.RecordingActive()) {
    core.StopRecording();
  } else {
    core.StartRecording();
  }
  m_dlg.ShowEvents();
}

void CDVRControls::ShowRecording(bool active) {
  if (!active) {
    ShowIdle();
    return;
  }
  m_dlg.SetDlgItemText(resources::IDC_RECORD, "Stop");
  m_dlg.EnableItem(resources::IDC_PLAY, false);
  m_dlg.EnableItem(resources::IDC_FASTER, false);
  m_dlg.EnableItem(resources::IDC_SLOWER, false);
}

void CDVRControls::ShowIdle() {
  m_dlg.SetDlgItemText(resources::IDC_RECORD, "Record");
  m_dlg.EnableItem(resources::IDC_PLAY, true);
  m_dlg.EnableItem(resources::IDC_FASTER, false);
  m_dlg.EnableItem(resources::IDC_SLOWER, false);
}

void CDVRControls::ShowRecordingCameras(const std::bitset<resources::kCameras>& cameras) {
  for (int i = 0; i < resources::kPreviewCells; ++i) {
    const int box = resources::IDC_ENABLE_RECORDING + i;
    if (!m_dlg.HasItem(box)) continue;
    m_dlg.CheckDlgButton(box, cameras.test(static_cast<std::size_t>(i)) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  }
}

void CDVRControls::OnPlay() {
  m_playbackActive = !m_playbackActive;
  if (m_playbackActive) {
    m_dlg.Core().RunCameras(false);
    m_dlg.SetDlgItemText(resources::IDC_PLAY, "Stop");
    m_dlg.EnableItem(resources::IDC_RECORD, false);
    m_dlg.EnableItem(resources::IDC_FASTER, true);
    m_dlg.EnableItem(resources::IDC_SLOWER, true);
    const bool playing = m_player.StartPlayback();
    m_dlg.ShowEvents();
    if (playing) {
      m_dlg.EnableItem(resources::IDC_TRACKBAR, true);
      return;
    }
    OnPlay();
    return;
  }
  m_dlg.Core().RunCameras(true);
  m_dlg.SetDlgItemText(resources::IDC_PLAY, "Play");
  m_dlg.EnableItem(resources::IDC_RECORD, true);
  m_dlg.EnableItem(resources::IDC_FASTER, false);
  m_dlg.EnableItem(resources::IDC_SLOWER, false);
  m_player.StopPlayback();
  m_dlg.EnableItem(resources::IDC_TRACKBAR, false);
  m_dlg.Item(resources::IDC_TRACKBAR).SetPos(0);
}

void CDVRControls::PlaybackEnded() {
  if (m_playbackActive) OnPlay();
}

void CDVRControls::OnHScroll(ui::UINT code) {
  m_player.PausePlayback();
  const auto seek = [this] { m_player.SeekTo(m_trackbarPos * CDVRPlayer::kTrackbarUnit); };
  switch (code) {
    case ui::TB_PAGEUP:
    case ui::TB_PAGEDOWN:
      m_trackbarPos = m_dlg.Item(resources::IDC_TRACKBAR).GetPos();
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
      m_trackbarPos = m_dlg.Item(resources::IDC_TRACKBAR).GetPos();
      break;
  }
}

void CDVRControls::OnEnableRecording(int id) {
  if (!m_dlg.HasItem(id)) return;
  m_dlg.Core().SetRecordingCamera(id - resources::IDC_ENABLE_RECORDING,
                                  m_dlg.IsDlgButtonChecked(id) == ui::BST_CHECKED);
  m_dlg.ShowEvents();
}

bool CDVRControls::RefusesFullScreen() {
  if (!m_playbackActive) return false;
  m_dlg.MessageBox("Full screen view not available during playback.", "Orvelo Server Message",
                   platform::MessageIcon::Warning);
  return true;
}

void CDVRControls::OnRecordedFiles() {
  dvr::DVRSettings edited = RecordingSettings();
  const auto recordingInto = [this](const std::string& path) { return m_dlg.Core().IsRecordingInto(path); };
  if (!RunRecordedFilesCommand(edited, &m_dlg, recordingInto)) return;
  m_dlg.ChangeSettings([&](ServerSettings& s) {
    s.QuotaEnabled = edited.QuotaEnabled;
    s.QuotaDays = edited.QuotaDays;
  });
}

void CDVRControls::OnDvrSettings() {
  dvr::DVRSettings edited = RecordingSettings();
  if (!RunRecordingSettingsCommand(edited, &m_dlg)) return;
  m_dlg.ChangeSettings(RecordingSettingsChange([&](dvr::DVRSettings& s) { TakeRecordingSettings(edited, s); }));
}

void CDVRControls::StartTimer(ui::UINT id, std::uint32_t periodMs) { m_dlg.SetTimer(id, periodMs); }

void CDVRControls::StopTimer(ui::UINT id) { m_dlg.KillTimer(id); }

void CDVRControls::SetCameraIndicator(int camera, bool recording, bool playing) {
  const int lamp = resources::IDC_RECORD_LAMP + camera;
  if (camera < 0 || camera >= resources::kPreviewCells || !m_dlg.HasItem(lamp)) return;
  const int bitmap = recording ? resources::IDB_LAMP_RED
                     : playing ? resources::IDB_LAMP_GREEN
                               : resources::IDB_LAMP_GREY;
  m_dlg.SetDlgItemBitmap(lamp, resources::LoadBitmap(bitmap));
}

platform::Clock& CDVRControls::Clock() { return m_dlg.Core().Clock(); }

dvr::DVRSettings CDVRControls::RecordingSettings() const { return m_dlg.Core().RecordingSettings(); }

bool CDVRControls::ChooseRecording(const std::string& folder, std::string& dateText) {
  return ChooseRecordingDate(folder, &m_dlg, dateText);
}

bool CDVRControls::PreviewSize(int camera, int& width, int& height) const {
  const int preview = resources::IDC_PREVIEW + camera;
  if (camera < 0 || camera >= resources::kPreviewCells || !m_dlg.HasItem(preview)) return false;
  const ui::PixelRect r = ui::ToPixels(m_dlg.Item(preview).Rect());
  width = r.width;
  height = r.height;
  return true;
}

void CDVRControls::ShowPicture(int camera, const imaging::Picture& picture,
                               std::vector<ui::PictureText> texts) {
  ShowInPreview(m_dlg, resources::IDC_PREVIEW + camera, picture, std::move(texts));
}

void CDVRControls::SetTrackbarRange(int max, int lineSize, int pageSize) {
  ui::Control& trackbar = m_dlg.Item(resources::IDC_TRACKBAR);
  trackbar.SetRange(0, max);
  trackbar.SetLineSize(lineSize);
  trackbar.SetPageSize(pageSize);
}

void CDVRControls::SetTrackbarPos(int pos) { m_dlg.Item(resources::IDC_TRACKBAR).SetPos(pos); }
