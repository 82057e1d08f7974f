// "Select recording": the dates of the day files in the recording folder, sorted as text; the
// user picks one or types a date.
#pragma once

#include <string>

#include "ui/dialog.h"

class CSelectRecordingDlg : public ui::Dialog {
 public:
  CSelectRecordingDlg(std::string folder, ui::Dialog* owner = nullptr);

  std::string m_folder;
  // The chosen entry or what the user typed.
  std::string m_text;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};

// Shows the dialog for `folder`; true with the text when closed with Play.
bool ChooseRecordingDate(const std::string& folder, ui::Dialog* owner, std::string& text);
