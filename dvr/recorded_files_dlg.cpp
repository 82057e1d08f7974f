#include "dvr/recorded_files_dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "dvr/day_file.h"
#include "platform/files.h"
#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

namespace {

std::string Format(const char* format, const std::string& text, int number) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str(), number);
  return buffer;
}

// yyyymmdd of a day file's name (mmddyyyy…), which orders its dates.
std::string SortableDate(const std::string& name) { return name.substr(4, 4) + name.substr(0, 4); }

}  // namespace

CRecordedFilesDlg::CRecordedFilesDlg(std::string folder, ui::Dialog* owner)
    : Dialog(resources::IDD_RECORDED_FILES, owner), m_folder(std::move(folder)) {
  Messages().OnCommand(resources::IDC_AUTO_DELETE, [this] { OnAutoDeleteClicked(); });
  Messages().OnCommand(resources::IDC_DELETE_FILE, [this] { OnDeleteFile(); });
  Messages().OnNotify(ui::LVN_ITEMCHANGED, resources::IDC_FILE_LIST, [this] {
    if (Item(resources::IDC_FILE_LIST).GetNextSelected() >= 0) EnableItem(resources::IDC_DELETE_FILE, true);
  });
}

bool CRecordedFilesDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ui::Control& list = Item(resources::IDC_FILE_LIST);
  list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
  list.InsertColumn(0, "No.", ui::ColumnAlign::Right, 32);
  list.InsertColumn(1, "Recording (mm/dd/yyyy)", ui::ColumnAlign::Left, 182);
  list.InsertColumn(2, "Size", ui::ColumnAlign::Left, 106);
  FillList();
  EnableItem(resources::IDC_QUOTA_DAYS, m_autoDelete != 0);
  return true;
}

void CRecordedFilesDlg::FillList() {
  ui::Control& list = Item(resources::IDC_FILE_LIST);
  std::vector<platform::FileEntry> files = dvr::ListDayFiles(m_folder);
  std::stable_sort(files.begin(), files.end(), [](const platform::FileEntry& a, const platform::FileEntry& b) {
    return SortableDate(a.name) > SortableDate(b.name);
  });
  int number = 0;
  for (const platform::FileEntry& file : files) {
    ++number;
    const int row = list.InsertItem(list.GetItemCount(), std::to_string(number));
    list.SetItemText(row, 1, dvr::RecordingDateText(file.name));
    // The low 32 bits of the size, as the list has always shown it.
    const auto kilobytes = static_cast<std::uint32_t>(file.size) / 1024;
    list.SetItemText(row, 2, std::to_string(kilobytes) + " KB");
  }
}

void CRecordedFilesDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Check(dx, resources::IDC_AUTO_DELETE, m_autoDelete);
  ui::DDX_Text(dx, resources::IDC_QUOTA_DAYS, m_days);
  ui::DDV_MinMaxInt(dx, m_days, kFewestDays, kMostDays);
}

void CRecordedFilesDlg::OnAutoDeleteClicked() {
  UpdateData(true);
  EnableItem(resources::IDC_QUOTA_DAYS, IsDlgButtonChecked(resources::IDC_AUTO_DELETE) == ui::BST_CHECKED);
}

void CRecordedFilesDlg::OnDeleteFile() {
  ui::Control& list = Item(resources::IDC_FILE_LIST);
  const int row = list.GetNextSelected();
  if (row < 0) return;
  const std::string text = list.GetItemText(row, 1);
  const std::string path = dvr::RecordingFileFromDateText(m_folder, text);
  // Enter keeps the file.
  const int answer = MessageBox(Format("Are you sure you want to delete the recording from: %s?", text, 0),
                                {}, platform::MessageIcon::Question, platform::MessageButtons::YesNo,
                                platform::IDNO);
  if (answer != platform::IDYES) return;
  // The file being recorded keeps its name: unlinked, the rest of the run would go nowhere.
  const int error = m_inUse && m_inUse(path) ? EBUSY : platform::DeleteFile(path);
  if (error == 0) {
    list.DeleteItem(row);
  } else {
    MessageBox(Format("Can not delete file %s. Error: %d", text, error), {},
               platform::MessageIcon::Warning);
  }
}

bool RunRecordedFilesCommand(dvr::DVRSettings& settings, ui::Dialog* owner,
                             std::function<bool(const std::string& path)> inUse) {
  CRecordedFilesDlg dlg(settings.RecordingPath, owner);
  dlg.m_inUse = std::move(inUse);
  dlg.m_autoDelete = settings.QuotaEnabled ? 1 : 0;
  dlg.m_days = settings.QuotaDays;
  if (dlg.DoModal() != resources::IDOK) return false;
  settings.QuotaEnabled = dlg.m_autoDelete != 0;
  settings.QuotaDays = dlg.m_days;
  return true;
}
