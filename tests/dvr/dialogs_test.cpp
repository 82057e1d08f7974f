#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dvr/day_file.h"
#include "dvr/recorded_files_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "dvr/select_recording_dlg.h"
#include "resources/resource_ids.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/support/recording_message_boxes.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;

class DvrDialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    EXPECT_EQ(screen.PendingPlays(), 0u);
  }
  void MakeFile(const std::string& name, std::size_t bytes) {
    std::ofstream(folder.Folder() + name, std::ios::binary) << std::string(bytes, 'x');
  }
  std::vector<std::string> Column(ui::Dialog& dlg, int column) {
    std::vector<std::string> cells;
    const ui::Control& list = dlg.Item(resources::IDC_FILE_LIST);
    for (int row = 0; row < list.GetItemCount(); ++row) cells.push_back(list.GetItemText(row, column));
    return cells;
  }

  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  dvrtest::TempFolder folder;
  dvr::DVRSettings settings;
};

// Sorted as text: 01/01/2008 before 12/31/2007; the first is chosen, or a typed date. Names
// that only end in "LOCAL.dat" are no day files.
TEST_F(DvrDialogs, SelectRecordingListsDatesSortedAsText) {
  MakeFile("12312007LOCAL.dat", 1);
  MakeFile("01012008LOCAL.dat", 1);
  MakeFile("readme.txt", 1);
  MakeFile("LOCAL.dat", 1);
  MakeFile("12312007-backupLOCAL.dat", 1);
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "Select recording");
    const ui::Control& combo = user.Window().Item(resources::IDC_RECORDING_DATE);
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetLBText(0), "01/01/2008");
    EXPECT_EQ(combo.GetLBText(1), "12/31/2007");
    EXPECT_EQ(user.Window().GetDefaultButton(), IDOK);
    user.PressEnter();
  });
  std::string text;
  EXPECT_TRUE(ChooseRecordingDate(folder.Folder(), nullptr, text));
  EXPECT_EQ(text, "01/01/2008");

  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& user) {
    user.Type(resources::IDC_RECORDING_DATE, "12/31/2007");
    user.Click(IDOK);
  });
  EXPECT_TRUE(ChooseRecordingDate(folder.Folder(), nullptr, text));
  EXPECT_EQ(text, "12/31/2007");

  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& user) { user.Click(IDCANCEL); });
  text = "unchanged";
  EXPECT_FALSE(ChooseRecordingDate(folder.Folder(), nullptr, text));
  EXPECT_EQ(text, "unchanged");
}

TEST_F(DvrDialogs, SelectRecordingOfAMissingFolderStartsEmpty) {
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().Item(resources::IDC_RECORDING_DATE).GetCount(), 0);
    user.Click(IDOK);
  });
  std::string text = "x";
  EXPECT_TRUE(ChooseRecordingDate(folder.Folder() + "missing/", nullptr, text));
  EXPECT_EQ(text, "");
}

// Rows in listing order with sizes in whole KB; deleting row 2 of three leaves rows 1 and 3.
TEST_F(DvrDialogs, RecordedFilesListsSizesAndDeletesAfterConfirmation) {
  MakeFile("01012008LOCAL.dat", 1023);
  MakeFile("01022008LOCAL.dat", 2048);
  MakeFile("01032008LOCAL.dat", 0);
  settings.RecordingPath = folder.Folder();
  std::vector<std::string> dates;
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    ui::Dialog& dlg = user.Window();
    EXPECT_EQ(dlg.GetWindowText(), "Orvelo DVR Recorded Files");
    const ui::Control& list = dlg.Item(resources::IDC_FILE_LIST);
    ASSERT_EQ(list.Columns().size(), 3u);
    EXPECT_EQ(list.Columns()[1].heading, "Recording (mm/dd/yyyy)");
    EXPECT_EQ(list.Columns()[0].align, ui::ColumnAlign::Right);
    EXPECT_EQ(list.GetExtendedStyle(), ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"1", "2", "3"}));
    dates = Column(dlg, 1);
    for (int row = 0; row < 3; ++row) {
      const std::string size = list.GetItemText(row, 2);
      const std::string date = list.GetItemText(row, 1);
      EXPECT_EQ(size, date == "01/02/2008" ? "2 KB" : "0 KB");
    }
    EXPECT_FALSE(dlg.Item(resources::IDC_DELETE_FILE).IsEnabled());
    ASSERT_TRUE(user.SelectRow(resources::IDC_FILE_LIST, 1));
    EXPECT_TRUE(dlg.Item(resources::IDC_DELETE_FILE).IsEnabled());
    boxes.QueueAnswer(platform::IDNO);
    user.Click(resources::IDC_DELETE_FILE);
    EXPECT_EQ(list.GetItemCount(), 3);
    boxes.QueueAnswer(platform::IDYES);
    user.Click(resources::IDC_DELETE_FILE);
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"1", "3"}));
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunRecordedFilesCommand(settings, nullptr));
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text,
            "Are you sure you want to delete the recording from: " + dates[1] + "?");
  EXPECT_EQ(boxes.Shown()[1].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(boxes.Shown()[1].defaultAnswer, platform::IDNO);  // Enter keeps the file
  EXPECT_FALSE(std::filesystem::exists(dvr::RecordingFileFromDateText(folder.Folder(), dates[1])));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder()), {}), 2);
}

// Newest date first, whatever order the folder lists them in; rows numbered in that order.
TEST_F(DvrDialogs, RecordedFilesListsTheNewestDateFirst) {
  for (const char* name : {"02152007LOCAL.dat", "12312007LOCAL.dat", "01012008LOCAL.dat", "01012007LOCAL.dat",
                           "12302007LOCAL.dat"}) {
    MakeFile(name, 1);
  }
  settings.RecordingPath = folder.Folder();
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(Column(user.Window(), 1), (std::vector<std::string>{"01/01/2008", "12/31/2007", "12/30/2007",
                                                                  "02/15/2007", "01/01/2007"}));
    EXPECT_EQ(Column(user.Window(), 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    user.PressEscape();
  });
  RunRecordedFilesCommand(settings, nullptr);
}

// Only day files are listed: not a name that merely ends in "LOCAL.dat" (deleting it by its
// date would delete another file), nor a link, a FIFO or a folder under a day file's name.
TEST_F(DvrDialogs, OnlyRegularFilesOfTheDayFileNameAreListed) {
  MakeFile("12312007LOCAL.dat", 1);
  MakeFile("12312007-backupLOCAL.dat", 1);
  MakeFile("LOCAL.dat", 1);
  std::filesystem::create_symlink(folder.Folder() + "12312007LOCAL.dat", folder.Folder() + "01012008LOCAL.dat");
  ASSERT_EQ(mkfifo((folder.Folder() + "01022008LOCAL.dat").c_str(), 0644), 0);
  std::filesystem::create_directory(folder.Folder() + "01032008LOCAL.dat");
  settings.RecordingPath = folder.Folder();
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& user) {
    const ui::Control& combo = user.Window().Item(resources::IDC_RECORDING_DATE);
    ASSERT_EQ(combo.GetCount(), 1);
    EXPECT_EQ(combo.GetLBText(0), "12/31/2007");
    user.Click(IDCANCEL);
  });
  std::string text;
  EXPECT_FALSE(ChooseRecordingDate(folder.Folder(), nullptr, text));
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(Column(user.Window(), 1), std::vector<std::string>{"12/31/2007"});
    ASSERT_TRUE(user.SelectRow(resources::IDC_FILE_LIST, 0));
    boxes.QueueAnswer(platform::IDYES);
    user.Click(resources::IDC_DELETE_FILE);
    user.PressEscape();
  });
  RunRecordedFilesCommand(settings, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.Folder() + "12312007LOCAL.dat"));
  EXPECT_TRUE(std::filesystem::exists(folder.Folder() + "12312007-backupLOCAL.dat"));
  EXPECT_TRUE(std::filesystem::exists(folder.Folder() + "LOCAL.dat"));
}

TEST_F(DvrDialogs, FileThatCannotBeDeletedKeepsItsRow) {
  MakeFile("01012008LOCAL.dat", 10);
  settings.RecordingPath = folder.Folder();
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    std::filesystem::remove(folder.Folder() + "01012008LOCAL.dat");  // gone since the listing
    user.SelectRow(resources::IDC_FILE_LIST, 0);
    user.Click(resources::IDC_DELETE_FILE);
    EXPECT_EQ(user.Window().Item(resources::IDC_FILE_LIST).GetItemCount(), 1);
    user.PressEscape();
  });
  EXPECT_FALSE(RunRecordedFilesCommand(settings, nullptr));
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text, "Can not delete file 01/01/2008. Error: 2");
  EXPECT_EQ(boxes.Shown()[1].icon, platform::MessageIcon::Warning);
}

struct DaysCase {
  const char* typed;
  bool accepted;
  const char* message;
};

class QuotaDays : public DvrDialogs, public ::testing::WithParamInterface<DaysCase> {};

// The days field is checked on Close; a refused value keeps the dialog open and the settings.
TEST_P(QuotaDays, AreCheckedOnClose) {
  const DaysCase& c = GetParam();
  settings.QuotaEnabled = false;
  settings.QuotaDays = 60;
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    ui::Dialog& dlg = user.Window();
    EXPECT_EQ(dlg.GetDlgItemText(resources::IDC_QUOTA_DAYS), "60");
    EXPECT_FALSE(dlg.Item(resources::IDC_QUOTA_DAYS).IsEnabled());
    ASSERT_TRUE(user.Click(resources::IDC_AUTO_DELETE));
    EXPECT_TRUE(dlg.Item(resources::IDC_QUOTA_DAYS).IsEnabled());
    ASSERT_TRUE(user.Type(resources::IDC_QUOTA_DAYS, c.typed));
    user.Click(IDOK);
    if (!c.accepted) {
      EXPECT_TRUE(user.IsOpen());
      user.PressEscape();
    }
  });
  EXPECT_EQ(RunRecordedFilesCommand(settings, nullptr), c.accepted);
  if (c.accepted) {
    EXPECT_TRUE(settings.QuotaEnabled);
    EXPECT_EQ(std::to_string(settings.QuotaDays), c.typed);
    EXPECT_EQ(boxes.Count(), 0u);
  } else {
    EXPECT_FALSE(settings.QuotaEnabled);
    EXPECT_EQ(settings.QuotaDays, 60);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotaDays,
    ::testing::Values(DaysCase{"0", false, "Please enter an integer between 1 and 204800."},
                      DaysCase{"204801", false, "Please enter an integer between 1 and 204800."},
                      DaysCase{"", false, "Please enter an integer."},
                      DaysCase{"1", true, ""}, DaysCase{"204800", true, ""}));

// Escape after changes keeps QuotaEnabled and QuotaDays; the box is checked while off too.
TEST_F(DvrDialogs, EscapeKeepsTheQuotaSettings) {
  settings.QuotaEnabled = true;
  settings.QuotaDays = 7;
  screen.WhenModal(resources::IDD_RECORDED_FILES, [&](ui::ScriptedUser& user) {
    user.Type(resources::IDC_QUOTA_DAYS, "30");
    user.Click(resources::IDC_AUTO_DELETE);
    EXPECT_FALSE(user.Window().Item(resources::IDC_QUOTA_DAYS).IsEnabled());
    user.PressEscape();
  });
  EXPECT_FALSE(RunRecordedFilesCommand(settings, nullptr));
  EXPECT_TRUE(settings.QuotaEnabled);
  EXPECT_EQ(settings.QuotaDays, 7);
}

struct RateCase {
  const char* typed;
  int storedMs;
  const char* shownNext;
};

class RecordingRate : public DvrDialogs, public ::testing::WithParamInterface<RateCase> {};

// Frames per minute in, a period stored (integer division), and what the next opening shows.
TEST_P(RecordingRate, IsStoredAsAPeriodAndShownAgain) {
  const RateCase& c = GetParam();
  settings.RecordingPath = "/rec/";
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "DVR Recording Settings");
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_FRAMES_PER_MINUTE), "6");
    ASSERT_TRUE(user.Type(resources::IDC_FRAMES_PER_MINUTE, c.typed));
    user.Click(IDOK);
  });
  ASSERT_TRUE(RunRecordingSettingsCommand(settings, nullptr));
  EXPECT_EQ(settings.RecordingFrameRate, c.storedMs);
  std::string shown;
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [&](ui::ScriptedUser& user) {
    shown = user.Window().GetDlgItemText(resources::IDC_FRAMES_PER_MINUTE);
    user.Click(IDCANCEL);
  });
  EXPECT_FALSE(RunRecordingSettingsCommand(settings, nullptr));
  EXPECT_EQ(shown, c.shownNext);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordingRate,
                         ::testing::Values(RateCase{"1400", 42, "1428"}, RateCase{"1500", 40, "1500"},
                                           RateCase{"6", 10000, "6"}, RateCase{"7", 8571, "7"}));

// The box shows RecordOnStart and OK stores what it shows; Cancel keeps the setting whatever
// was clicked.
TEST_F(DvrDialogs, RecordWhenTheServerStartsIsShownAndStoredOnOk) {
  struct BoxCase {
    bool before;
    int button;
    bool after;
  };
  const BoxCase cases[] = {{false, IDOK, true}, {true, IDOK, false}, {false, IDCANCEL, false}, {true, IDCANCEL, true}};
  settings.RecordingPath = "/rec/";
  for (const BoxCase& c : cases) {
    settings.RecordOnStart = c.before;
    screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [&](ui::ScriptedUser& user) {
      EXPECT_EQ(user.Window().Item(resources::IDC_RECORD_ON_START).GetText(),
                "Record when the server starts");
      EXPECT_EQ(user.Window().IsDlgButtonChecked(resources::IDC_RECORD_ON_START),
                c.before ? ui::BST_CHECKED : ui::BST_UNCHECKED);
      ASSERT_TRUE(user.Click(resources::IDC_RECORD_ON_START));
      user.Click(c.button);
    });
    EXPECT_EQ(RunRecordingSettingsCommand(settings, nullptr), c.button == IDOK);
    EXPECT_EQ(settings.RecordOnStart, c.after);
  }
}

struct SettingsCase {
  const char* rate;
  const char* folder;
  const char* message;      // nullptr: accepted
  const char* storedFolder;
};

const std::string kLongFolder(513, 'a');
const std::string kLongFolderStored = std::string(512, 'a') + "/";

class RecordingSettings : public DvrDialogs, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(RecordingSettings, FolderGetsItsSlashAndValuesAreChecked) {
  const SettingsCase& c = GetParam();
  settings.RecordingPath = "/before/";
  settings.RecordingQuality = 55;
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().Item(resources::IDC_RECORDING_QUALITY).GetPos(), 55);
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_RECORDING_FOLDER), "/before/");
    user.DragThumb(resources::IDC_RECORDING_QUALITY, 70);
    user.Type(resources::IDC_FRAMES_PER_MINUTE, c.rate);
    user.Type(resources::IDC_RECORDING_FOLDER, c.folder);
    user.Click(IDOK);
    if (c.message != nullptr) {
      EXPECT_TRUE(user.IsOpen());
      user.Click(IDCANCEL);
    }
  });
  const dvr::DVRSettings before = settings;
  EXPECT_EQ(RunRecordingSettingsCommand(settings, nullptr), c.message == nullptr);
  if (c.message == nullptr) {
    EXPECT_EQ(settings.RecordingPath, c.storedFolder);
    EXPECT_EQ(settings.RecordingQuality, 70);
    EXPECT_EQ(boxes.Count(), 0u);
  } else {
    EXPECT_EQ(settings.RecordingPath, before.RecordingPath);
    EXPECT_EQ(settings.RecordingQuality, 55);
    EXPECT_EQ(settings.RecordingFrameRate, before.RecordingFrameRate);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingSettings,
    ::testing::Values(
        SettingsCase{"60", "/rec", nullptr, "/rec/"}, SettingsCase{"60", "/rec/", nullptr, "/rec/"},
        SettingsCase{"60", "", "Please enter a recording folder.", ""},
        SettingsCase{"5", "/rec", "Please enter an integer between 6 and 1500.", ""},
        SettingsCase{"1501", "/rec", "Please enter an integer between 6 and 1500.", ""},
        // The box takes at most 512 characters.
        SettingsCase{"60", kLongFolder.c_str(), nullptr, kLongFolderStored.c_str()}));

}  // namespace
