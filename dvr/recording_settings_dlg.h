// "DVR Recording Settings": the recording frame rate in frames per minute, the recording
// quality, the recording folder and whether every server start starts a recording run.
#pragma once

#include <string>

#include "dvr/dvr_settings.h"
#include "ui/dialog.h"

class CRecordingSettingsDlg : public ui::Dialog {
 public:
  static constexpr int kFewestFramesPerMinute = 6;
  static constexpr int kMostFramesPerMinute = 1500;
  static constexpr int kLongestFolder = 512;

  explicit CRecordingSettingsDlg(ui::Dialog* owner = nullptr);

  int m_framesPerMinute = 0;
  int m_quality = 0;
  std::string m_folder;
  int m_recordOnStart = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};

// The "DVR Settings" menu command: on OK the recording quality, period (60000 / frames per
// minute), folder (with a final "/") and RecordOnStart of `settings` change and the result is
// true.
bool RunRecordingSettingsCommand(dvr::DVRSettings& settings, ui::Dialog* owner);
// The fields the dialog edits, from `edited` into `settings`; the others stay as they are.
void TakeRecordingSettings(const dvr::DVRSettings& edited, dvr::DVRSettings& settings);
