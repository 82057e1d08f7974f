#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "resources/resource_ids.h"
#include "tests/support/recording_message_boxes.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;
constexpr int kEdit = resources::IDD_IPCAM_EDIT;
constexpr int kList = resources::IDD_IPCAMS_LIST;
using Edit = CIPCamEditDlg;
using List = CIPCamsListDlg;

IPCameraSettings Camera(const std::string& server, int port, const std::string& login = "admin") {
  return {server, port, login, "pw", kDefaultLoginURL, kDefaultImageURL};
}

// A row of the list control as the user sees it: "No.|server|port|login".
std::vector<std::string> Rows(const ui::Dialog& dialog) {
  const ui::Control& list = dialog.Item(resources::IDC_IPCAM_LIST);
  std::vector<std::string> rows;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    rows.push_back(list.GetItemText(r, 0) + "|" + list.GetItemText(r, 1) + "|" + list.GetItemText(r, 2) +
                   "|" + list.GetItemText(r, 3));
  }
  return rows;
}

std::vector<std::string> Servers(const IPCameraList& cameras) {
  std::vector<std::string> servers;
  for (int i = 0; i < cameras.Count(); ++i) servers.push_back(cameras[i].server);
  return servers;
}

class IPCameraDialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    EXPECT_EQ(screen.PendingPlays(), 0u);
  }
  // Runs the list dialog, the user doing `play` in it and then pressing OK.
  void RunList(const ui::ScriptedRenderer::Play& play) {
    screen.WhenModal(kList, [play](ui::ScriptedUser& user) {
      play(user);
      user.Click(IDOK);
    });
    List dialog(cameras, save);
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) cameras.AddIPCamera(Camera("cam" + std::to_string(i + 1), 8000 + i));
  }

  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  IPCameraList cameras;
  bool saveWorks = true;
  std::vector<std::vector<std::string>> saved;  // the servers of the list at each save
  SaveIPCamerasCallback save = [this](const IPCameraList& list) {
    saved.push_back(Servers(list));
    return saveWorks;
  };
};

TEST_F(IPCameraDialogs, TheSettingsDialogStartsWithTheDefaultURLsAndHidesThePassword) {
  screen.WhenModal(kEdit, [](ui::ScriptedUser& user) {
    ui::Dialog& w = user.Window();
    EXPECT_EQ(w.GetWindowText(), "IP camera settings");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_SERVER), "");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_PORT), "0");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_LOGIN), "");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_PASSWORD), "");
    EXPECT_TRUE(w.Item(resources::IDC_IPCAM_PASSWORD).HasStyle(resources::style::kPassword));
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_LOGIN_URL), "/login.cgi?$login_un=%s&$login_pw=%s&pda=1");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_IPCAM_IMAGE_URL), "/showimg_pda.cgi?cam=1");
    user.Type(resources::IDC_IPCAM_SERVER, "192.168.1.20");
    user.Type(resources::IDC_IPCAM_PORT, "8080");
    user.Type(resources::IDC_IPCAM_LOGIN, "admin");
    user.Type(resources::IDC_IPCAM_PASSWORD, "s3cret");
    user.Click(IDOK);
  });
  Edit dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  const IPCameraSettings expected{"192.168.1.20", 8080, "admin", "s3cret", kDefaultLoginURL, kDefaultImageURL};
  EXPECT_EQ(dialog.Settings(), expected);
}

TEST_F(IPCameraDialogs, ThePortIsAnIntegerFromZeroTo65535) {
  const struct Case {
    const char* typed;
    const char* refusal;  // nullptr: taken
    int port;
  } cases[] = {
      {"65535", nullptr, 65535},
      {"0", nullptr, 0},
      {"65536", "Please enter an integer between 0 and 65535.", 0},
      {"-1", "Please enter an integer between 0 and 65535.", 0},
      {"80a", "Please enter an integer.", 0},
      {"", "Please enter an integer.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t before = boxes.Count();
    screen.WhenModal(kEdit, [&](ui::ScriptedUser& user) {
      user.Type(resources::IDC_IPCAM_PORT, c.typed);
      user.Click(IDOK);
      if (!c.refusal) return;
      EXPECT_TRUE(user.IsOpen());
      EXPECT_EQ(user.Window().GetFocusId(), resources::IDC_IPCAM_PORT);
      user.Click(IDCANCEL);
    });
    Edit dialog;
    const int result = dialog.DoModal();
    if (c.refusal) {
      EXPECT_EQ(result, IDCANCEL);
      ASSERT_EQ(boxes.Count(), before + 1);
      EXPECT_EQ(boxes.Shown().back().text, c.refusal);
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(boxes.Count(), before);
      EXPECT_EQ(dialog.m_port, c.port);
    }
  }
}

TEST_F(IPCameraDialogs, AURLOfMoreThan1024CharactersIsRefused) {
  const std::string longest(1024, 'u');
  const std::string tooLong = "/" + std::string(1024, 'u');
  for (const int id : {resources::IDC_IPCAM_LOGIN_URL, resources::IDC_IPCAM_IMAGE_URL}) {
    SCOPED_TRACE(id);
    // One stored too long: OK refuses it.
    const std::size_t before = boxes.Count();
    screen.WhenModal(kEdit, [&](ui::ScriptedUser& user) {
      user.Click(IDOK);
      EXPECT_TRUE(user.IsOpen());
      EXPECT_EQ(user.Window().GetFocusId(), id);
      user.Click(IDCANCEL);
    });
    Edit stored;
    IPCameraSettings settings = Camera("cam", 80);
    (id == resources::IDC_IPCAM_LOGIN_URL ? settings.loginURL : settings.imageURL) = tooLong;
    stored.SetSettings(settings);
    EXPECT_EQ(stored.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Shown().back().text, "Please enter no more than 1024 characters.");

    // Typed, it stops at 1024 characters, which are taken.
    screen.WhenModal(kEdit, [&](ui::ScriptedUser& user) {
      user.Type(id, tooLong);
      EXPECT_EQ(user.Window().GetDlgItemText(id).size(), 1024u);
      user.Type(id, longest);
      user.Click(IDOK);
    });
    Edit typed;
    EXPECT_EQ(typed.DoModal(), IDOK);
    EXPECT_EQ(id == resources::IDC_IPCAM_LOGIN_URL ? typed.m_loginURL : typed.m_imageURL, longest);
    EXPECT_EQ(boxes.Count(), before + 1);
  }
}

TEST_F(IPCameraDialogs, TheListShowsOneRowPerCameraInItsColumns) {
  cameras.AddIPCamera(Camera("192.168.1.20", 8080, "admin"));
  cameras.AddIPCamera(Camera("garage.local", 80, ""));
  RunList([](ui::ScriptedUser& user) {
    ui::Dialog& w = user.Window();
    EXPECT_EQ(w.GetWindowText(), "IP cameras list");
    const ui::Control& list = w.Item(resources::IDC_IPCAM_LIST);
    EXPECT_EQ(list.GetExtendedStyle(), ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
    const std::vector<ui::ListColumn>& columns = list.Columns();
    ASSERT_EQ(columns.size(), 4u);
    const struct {
      const char* heading;
      ui::ColumnAlign align;
      int width;
    } expected[] = {{"No.", ui::ColumnAlign::Right, 32},
                    {"Server name", ui::ColumnAlign::Left, 192},
                    {"Port", ui::ColumnAlign::Left, 64},
                    {"Login", ui::ColumnAlign::Left, 92}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i].heading, expected[i].heading);
      EXPECT_EQ(columns[i].align, expected[i].align);
      EXPECT_EQ(columns[i].width, expected[i].width);
    }
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"1|192.168.1.20|8080|admin", "2|garage.local|80|"}));
  });
  EXPECT_TRUE(saved.empty());
}

TEST_F(IPCameraDialogs, AddAppendsTheCameraSavesAndFillsTheRowsAgain) {
  Fill(1);
  RunList([&](ui::ScriptedUser& user) {
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_SERVER, "porch");
      edit.Type(resources::IDC_IPCAM_PORT, "81");
      edit.Click(IDOK);
    });
    user.Click(resources::IDC_IPCAM_ADD);
    EXPECT_EQ(Rows(user.Window()), (std::vector<std::string>{"1|cam1|8000|admin", "2|porch|81|"}));
    // Cancel changes nothing and saves nothing.
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_SERVER, "ignored");
      edit.Click(IDCANCEL);
    });
    user.Click(resources::IDC_IPCAM_ADD);
    EXPECT_EQ(Rows(user.Window()).size(), 2u);
  });
  EXPECT_EQ(Servers(cameras), (std::vector<std::string>{"cam1", "porch"}));
  EXPECT_EQ(cameras[1].loginURL, kDefaultLoginURL);
  EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"cam1", "porch"}}));
}

TEST_F(IPCameraDialogs, EditChangesTheFirstSelectedEntryOnlyAndNothingWithoutASelection) {
  Fill(3);
  RunList([&](ui::ScriptedUser& user) {
    user.Click(resources::IDC_IPCAM_EDIT);  // no selection: no dialog
    ASSERT_TRUE(user.SelectRow(resources::IDC_IPCAM_LIST, 1));
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      EXPECT_EQ(edit.Window().GetDlgItemText(resources::IDC_IPCAM_SERVER), "cam2");
      EXPECT_EQ(edit.Window().GetDlgItemText(resources::IDC_IPCAM_PORT), "8001");
      EXPECT_EQ(edit.Window().GetDlgItemText(resources::IDC_IPCAM_PASSWORD), "pw");
      edit.Type(resources::IDC_IPCAM_SERVER, "attic");
      edit.Type(resources::IDC_IPCAM_IMAGE_URL, "/snap.jpg?a=%n&b=%%");
      edit.Click(IDOK);
    });
    user.Click(resources::IDC_IPCAM_EDIT);
    EXPECT_EQ(Rows(user.Window())[1], "2|attic|8001|admin");
  });
  EXPECT_EQ(Servers(cameras), (std::vector<std::string>{"cam1", "attic", "cam3"}));
  EXPECT_EQ(cameras[1].imageURL, "/snap.jpg?a=%n&b=%%");
  EXPECT_EQ(cameras[1].password, "pw");
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(IPCameraDialogs, EditKeepsAStoredPasswordThatCouldNotBeOpenedUntilANewOneIsTyped) {
  IPCameraSettings unreadable = Camera("cam1", 80);
  unreadable.password = "";
  const platform::RegistryValue stored{platform::REG_BINARY, {0x13, 0x37, 0x42}};
  unreadable.unreadablePassword = stored;
  cameras.AddIPCamera(unreadable);
  RunList([&](ui::ScriptedUser& user) {
    ASSERT_TRUE(user.SelectRow(resources::IDC_IPCAM_LIST, 0));
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_PORT, "81");
      edit.Click(IDOK);
    });
    user.Click(resources::IDC_IPCAM_EDIT);
  });
  EXPECT_EQ(cameras[0].port, 81);
  EXPECT_EQ(cameras[0].unreadablePassword, stored);
}

TEST_F(IPCameraDialogs, DeleteTakesOutItsRowAloneAndTheOthersKeepTheirNumbers) {
  Fill(3);
  RunList([&](ui::ScriptedUser& user) {
    user.Click(resources::IDC_IPCAM_DELETE);  // no selection: nothing
    EXPECT_EQ(Rows(user.Window()).size(), 3u);
    ASSERT_TRUE(user.SelectRow(resources::IDC_IPCAM_LIST, 0));
    user.Click(resources::IDC_IPCAM_DELETE);
    EXPECT_EQ(Rows(user.Window()), (std::vector<std::string>{"2|cam2|8001|admin", "3|cam3|8002|admin"}));
  });
  EXPECT_EQ(Servers(cameras), (std::vector<std::string>{"cam2", "cam3"}));
  EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"cam2", "cam3"}}));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(IPCameraDialogs, AFailedSaveKeepsTheChangeInMemoryAndTheRowsAsTheyWere) {
  Fill(1);
  saveWorks = false;
  RunList([&](ui::ScriptedUser& user) {
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_SERVER, "porch");
      edit.Click(IDOK);
    });
    user.Click(resources::IDC_IPCAM_ADD);
    EXPECT_EQ(Rows(user.Window()), (std::vector<std::string>{"1|cam1|8000|admin"}));
  });
  EXPECT_EQ(Servers(cameras), (std::vector<std::string>{"cam1", "porch"}));
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(IPCameraDialogs, TheSeventeenthCameraIsRefusedWithItsMessage) {
  Fill(16);
  RunList([&](ui::ScriptedUser& user) {
    screen.WhenModal(kEdit, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_SERVER, "one too many");
      edit.Click(IDOK);
    });
    user.Click(resources::IDC_IPCAM_ADD);
    EXPECT_EQ(Rows(user.Window()).size(), 16u);
  });
  EXPECT_EQ(cameras.Count(), 16);
  EXPECT_TRUE(saved.empty());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Maximum number of IP cameras exceeded.");
  EXPECT_EQ(boxes.Shown()[0].caption, "Orvelo Server Message");
}

}  // namespace
