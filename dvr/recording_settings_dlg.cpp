#include "dvr/recording_settings_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

namespace {
constexpr int kMillisecondsPerMinute = 60000;
}  // namespace

CRecordingSettingsDlg::CRecordingSettingsDlg(ui::Dialog* owner)
    : Dialog(resources::IDD_RECORDING_SETTINGS, owner) {}

bool CRecordingSettingsDlg::OnInitDialog() {
  Item(resources::IDC_RECORDING_QUALITY).SetRange(0, 100);
  return Dialog::OnInitDialog();
}

void CRecordingSettingsDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, resources::IDC_FRAMES_PER_MINUTE, m_framesPerMinute);
  ui::DDV_MinMaxInt(dx, m_framesPerMinute, kFewestFramesPerMinute, kMostFramesPerMinute);
  ui::DDX_Slider(dx, resources::IDC_RECORDING_QUALITY, m_quality);
  ui::DDX_Text(dx, resources::IDC_RECORDING_FOLDER, m_folder);
  ui::DDV_MaxChars(dx, m_folder, kLongestFolder);
  ui::DDX_Check(dx, resources::IDC_RECORD_ON_START, m_recordOnStart);
  // The folder gets a final "/" on OK, so an empty one would name the root.
  if (dx.SaveAndValidate() && m_folder.empty()) {
    MessageBox("Please enter a recording folder.", {}, platform::MessageIcon::Warning);
    dx.Fail();
  }
}

bool RunRecordingSettingsCommand(dvr::DVRSettings& settings, ui::Dialog* owner) {
  CRecordingSettingsDlg dlg(owner);
  dlg.m_framesPerMinute =
      settings.RecordingFrameRate > 0 ? kMillisecondsPerMinute / settings.RecordingFrameRate : 0;
  dlg.m_quality = settings.RecordingQuality;
  dlg.m_folder = settings.RecordingPath;
  dlg.m_recordOnStart = settings.RecordOnStart ? 1 : 0;
  if (dlg.DoModal() != resources::IDOK) return false;
  settings.RecordingQuality = dlg.m_quality;
  settings.RecordingFrameRate = kMillisecondsPerMinute / dlg.m_framesPerMinute;
  settings.RecordingPath = dlg.m_folder;
  if (settings.RecordingPath.back() != '/') settings.RecordingPath += '/';
  settings.RecordOnStart = dlg.m_recordOnStart != 0;
  return true;
}

void TakeRecordingSettings(const dvr::DVRSettings& edited, dvr::DVRSettings& settings) {
  settings.RecordingQuality = edited.RecordingQuality;
  settings.RecordingFrameRate = edited.RecordingFrameRate;
  settings.RecordingPath = edited.RecordingPath;
  settings.RecordOnStart = edited.RecordOnStart;
}
