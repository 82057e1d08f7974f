// The templates of the DVR's dialogs: recorded files, select recording, recording settings.
#include "resources/control_builders.h"
#include "resources/template_sources.h"

namespace resources {

using namespace build;

DialogTemplate SelectRecordingTemplate() {
  DialogTemplate t = Dialog(IDD_SELECT_RECORDING, "Select recording", 186, 62);
  t.controls = {
      Label("Select recording date:", {7, 9, 80, 8}),
      {ControlKind::ComboBox, IDC_RECORDING_DATE, "", {7, 20, 110, 13}, style::kSorted, 0},
      Button(IDOK, "Play", {129, 7, 50, 14}, style::kDefaultButton),
      Button(IDCANCEL, "Cancel", {129, 25, 50, 14}),
  };
  return t;
}

DialogTemplate RecordingSettingsTemplate() {
  DialogTemplate t = Dialog(IDD_RECORDING_SETTINGS, "DVR Recording Settings", 280, 232);
  t.controls = {
      Group("Recording frame rate", {7, 7, 266, 72}),
      Label("Frame Rate (set the value between 6 and 1500 frames per minute):", {15, 18, 200, 18}),
      Edit(IDC_FRAMES_PER_MINUTE, {222, 19, 44, 13}, style::kDigitsOnly),
      Label("High values for the server recording framerate will use a lot of space on the "
            "server harddisk. The minimum of 6 frames per minute (one frame at 10 seconds) "
            "produces files of approx. 30 MB in 24 hours.",
            {15, 38, 251, 34}),
      Group("Encoding quality (for recording)", {7, 84, 266, 50}),
      Label("0", {15, 97, 14, 8}),
      Label("50", {128, 97, 24, 8}, style::kAlignCenter),
      Label("100", {248, 97, 18, 8}, style::kAlignRight),
      Trackbar(IDC_RECORDING_QUALITY, {13, 107, 254, 22}),
      Group("Recording folder", {7, 139, 266, 44}),
      Label("Recording base folder:", {15, 155, 76, 8}),
      Edit(IDC_RECORDING_FOLDER, {94, 153, 172, 13}),
      {ControlKind::CheckBox, IDC_RECORD_ON_START, "Record when the server starts", {7, 190, 200, 10}, 0, 0},
  };
  AddOkCancel(t);
  return t;
}

DialogTemplate RecordedFilesTemplate() {
  DialogTemplate t = Dialog(IDD_RECORDED_FILES, "Orvelo DVR Recorded Files", 230, 214);
  t.controls = {
      {ControlKind::ListView, IDC_FILE_LIST, "", {7, 7, 216, 150},
       style::kSingleSelection | style::kShowSelectionAlways, 0},
      Button(IDC_DELETE_FILE, "Delete file", {7, 162, 60, 14}, style::kDisabled),
      {ControlKind::CheckBox, IDC_AUTO_DELETE, "Automatically delete recorded files after:", {7, 185, 150, 10},
       0, 0},
      Edit(IDC_QUOTA_DAYS, {158, 183, 36, 13}, style::kAlignRight),
      Label("days.", {198, 185, 24, 8}),
      Button(IDOK, "Close", {173, 162, 50, 14}),
  };
  return t;
}

}  // namespace resources
