// "Orvelo DVR Recorded Files": every day file of the recording folder with its size, newest
// date first, deletion of a chosen one after confirmation (never of the file being recorded),
// and the automatic deletion of old recordings.
#pragma once

#include <functional>
#include <string>

#include "dvr/dvr_settings.h"
#include "ui/dialog.h"

class CRecordedFilesDlg : public ui::Dialog {
 public:
  static constexpr int kFewestDays = 1;
  static constexpr int kMostDays = 204800;

  CRecordedFilesDlg(std::string folder, ui::Dialog* owner = nullptr);

  std::string m_folder;
  int m_autoDelete = 0;
  int m_days = 0;
  // True for the path of a file the recorder has open: deleting it is refused.
  std::function<bool(const std::string& path)> m_inUse;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  void FillList();
  void OnAutoDeleteClicked();
  void OnDeleteFile();
};

// The "Recorded Files" menu command: closed with "Close", the quota fields of `settings` take
// the dialog's values and the result is true; any other way leaves them as they were.
// `inUse` tells the file the recorder has open.
bool RunRecordedFilesCommand(dvr::DVRSettings& settings, ui::Dialog* owner,
                             std::function<bool(const std::string& path)> inUse = {});
