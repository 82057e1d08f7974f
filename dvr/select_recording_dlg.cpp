#include "dvr/select_recording_dlg.h"

#include "dvr/day_file.h"
#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

CSelectRecordingDlg::CSelectRecordingDlg(std::string folder, ui::Dialog* owner)
    : Dialog(resources::IDD_SELECT_RECORDING, owner), m_folder(std::move(folder)) {}

bool CSelectRecordingDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ui::Control& combo = Item(resources::IDC_RECORDING_DATE);
  for (const platform::FileEntry& file : dvr::ListDayFiles(m_folder)) {
    combo.AddString(dvr::RecordingDateText(file.name));
  }
  if (combo.GetCount() > 0) combo.SetCurSel(0);
  return true;
}

void CSelectRecordingDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_CBString(dx, resources::IDC_RECORDING_DATE, m_text);
}

bool ChooseRecordingDate(const std::string& folder, ui::Dialog* owner, std::string& text) {
  CSelectRecordingDlg dlg(folder, owner);
  if (dlg.DoModal() != resources::IDOK) return false;
  text = dlg.m_text;
  return true;
}
