#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/threading.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/wait_until.h"
#include "tests/ui/example_dialogs.h"
#include "ui/application.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;

// An application whose main window owns the dialogs opened without an owner.
class NamedAppForOwner final : public ui::Application {
 public:
  explicit NamedAppForOwner(ui::Dialog& main) : Application("Orvelo Server") { SetMainWindow(&main); }
  bool InitInstance() override { return false; }
};

struct CloseCase {
  const char* how;
  std::function<bool(ui::ScriptedUser&)> act;
  int result;
};

class ModalClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ModalClose, EndsWithTheResultOfTheWayItWasClosed) {
  ui::ScriptedRenderer screen;
  uitest::ExamplePortsDialog dialog;
  screen.WhenModal(resources::IDD_SERVER_PORTS,
                   [&](ui::ScriptedUser& user) { EXPECT_TRUE(GetParam().act(user)); });
  EXPECT_EQ(dialog.DoModal(), GetParam().result);
  EXPECT_TRUE(screen.Unexpected().empty());
  EXPECT_FALSE(dialog.IsWindow());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalClose,
    ::testing::Values(CloseCase{"ok", [](ui::ScriptedUser& u) { return u.Click(IDOK); }, IDOK},
                      CloseCase{"enter", [](ui::ScriptedUser& u) { return u.PressEnter(); }, IDOK},
                      CloseCase{"cancel", [](ui::ScriptedUser& u) { return u.Click(IDCANCEL); }, IDCANCEL},
                      CloseCase{"escape", [](ui::ScriptedUser& u) { return u.PressEscape(); }, IDCANCEL},
                      CloseCase{"closebox", [](ui::ScriptedUser& u) { return u.CloseBox(); }, IDCANCEL},
                      CloseCase{"sysmenu", [](ui::ScriptedUser& u) { return u.ChooseSystemMenu(ui::SC_CLOSE); }, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.how); });

TEST(Dialog, ModalLeftOpenOrUnplayedIsReportedAndEnded) {
  ui::ScriptedRenderer screen;
  uitest::ExamplePortsDialog dialog;
  EXPECT_EQ(dialog.DoModal(), -1);
  screen.WhenModal(resources::IDD_SERVER_PORTS, [](ui::ScriptedUser& user) { user.Type(1039, "1"); });
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(screen.Unexpected(),
            (std::vector<std::string>{"133: opened with nothing to play", "133: left open"}));
}

TEST(Dialog, CannotOpenWithoutRendererOrTemplate) {
  uitest::ExamplePortsDialog noRenderer;
  EXPECT_EQ(noRenderer.DoModal(), -1);
  ui::ScriptedRenderer screen;
  ui::Dialog unknown(4242);
  EXPECT_EQ(unknown.DoModal(), -1);
  EXPECT_FALSE(unknown.Create());
  EXPECT_THROW(unknown.Item(1), std::out_of_range);
}

// The owner cannot be used while its modal dialog is open, and the nested dialog runs to its
// end inside the owner's handler.
TEST(Dialog, NestedModalDisablesItsOwner) {
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog owner;
  ASSERT_TRUE(screen.Start(owner));
  ui::ScriptedUser user = screen.User(owner);
  int nestedResult = 0;
  owner.onPress = [&] {
    uitest::ExamplePortsDialog child;
    nestedResult = child.DoModal();
    owner.onPress = nullptr;
  };
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& nested) {
    EXPECT_FALSE(owner.AcceptsInput());
    EXPECT_FALSE(user.Click(uitest::kGalleryButton));
    nested.Click(IDOK);
  });

  NamedAppForOwner app(owner);
  EXPECT_TRUE(user.Click(uitest::kGalleryButton));
  EXPECT_EQ(nestedResult, IDOK);
  EXPECT_TRUE(owner.AcceptsInput());
  EXPECT_TRUE(user.Click(uitest::kGalleryButton));
  EXPECT_EQ(owner.events, (std::vector<std::string>{"press", "press"}));
  EXPECT_TRUE(user.PressEscape());
  EXPECT_FALSE(owner.IsWindow());
  EXPECT_EQ(owner.Result(), IDCANCEL);
  EXPECT_TRUE(screen.Unexpected().empty());
}

TEST(Dialog, MessageTableRoutesEveryKindOfNotification) {
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  ui::ScriptedUser user = screen.User(dialog);

  EXPECT_TRUE(user.Click(uitest::kGalleryButton));
  EXPECT_TRUE(user.PressEnter());  // the default button
  EXPECT_FALSE(user.Click(uitest::kGalleryOtherButton));  // disabled
  EXPECT_TRUE(user.Click(uitest::kGalleryCheck));
  EXPECT_TRUE(user.Click(uitest::kGalleryRadioYes));
  EXPECT_TRUE(user.DoubleClick(uitest::kGalleryPicture));
  EXPECT_TRUE(user.SelectComboItem(uitest::kGalleryCombo, 2));
  EXPECT_TRUE(user.SelectRow(uitest::kGalleryList, 1));
  EXPECT_TRUE(user.ScrollStep(uitest::kGalleryTrackbar, ui::TB_PAGEDOWN));
  EXPECT_TRUE(user.DragThumb(uitest::kGalleryTrackbar, 75));
  EXPECT_FALSE(user.DoubleClick(uitest::kGalleryButton));

  const std::vector<std::string> expected = {
      "press", "press", "click 1103", "click 1105", "double-click 1111", "combo 12/31/2007",
      "row 1", "scroll 3 0 at 50", "scroll 8 0 at 50", "scroll 5 75 at 75",
      "scroll 4 75 at 75", "scroll 8 0 at 75"};
  EXPECT_EQ(dialog.events, expected);
  EXPECT_EQ(dialog.IsDlgButtonChecked(uitest::kGalleryCheck), ui::BST_CHECKED);
}

TEST(Dialog, WorkerThreadsPostSendAndSetControls) {
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  dialog.events.clear();

  ui::LRESULT sent = 0;
  auto picture = std::make_shared<resources::Bitmap>(
      resources::Bitmap{2, 2, resources::PixelFormat::Bgr24, std::vector<std::uint8_t>(12, 7)});
  platform::Thread worker([&] {
    dialog.PostMessage(ui::WM_APP + 2, 4, 0);
    sent = dialog.SendMessage(ui::WM_APP + 2, 9, 0);
    dialog.SendDlgItemMessage(uitest::kGalleryProgress, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 200));
    dialog.SendDlgItemMessage(uitest::kGalleryProgress, ui::PBM_SETPOS, 150, 0);
    dialog.SetDlgItemPicture(uitest::kGalleryPicture, picture, {{"12:00:00", 2, 2, 0xFFFFFF, 9}});
    dialog.ShowWindow(false);
  });
  EXPECT_TRUE(worker.JoinServing(10000, [&] { screen.PumpAll(); }));
  screen.PumpAll();

  EXPECT_EQ(sent, 10);
  // Sent messages overtake posted ones whenever the pump runs between the two calls.
  EXPECT_THAT(dialog.events, ::testing::UnorderedElementsAre("app 4", "app 9"));
  EXPECT_EQ(dialog.Item(uitest::kGalleryProgress).GetRangeMax(), 200);
  EXPECT_EQ(dialog.Item(uitest::kGalleryProgress).GetPos(), 150);
  const ui::PictureContent shown = dialog.Item(uitest::kGalleryPicture).GetPicture();
  EXPECT_EQ(shown.image, picture);
  EXPECT_TRUE(shown.stretch);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].text, "12:00:00");
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_THROW(dialog.SendDlgItemMessage(uitest::kGalleryProgress, ui::WM_APP, 0, 0),
               std::invalid_argument);
}

TEST(Dialog, ModelessDialogHidesOnEndAndDestroysOnRequest) {
  ui::ScriptedRenderer screen;
  ui::Dialog info(resources::IDD_INFO);
  ASSERT_TRUE(info.Create());
  EXPECT_FALSE(info.IsWindowVisible());  // the template is not visible
  info.ShowWindow(true);
  EXPECT_TRUE(info.IsWindowVisible());
  info.EndDialog(IDOK);
  EXPECT_TRUE(info.IsWindow());
  EXPECT_FALSE(info.IsWindowVisible());
  info.DestroyWindow();
  EXPECT_FALSE(info.IsWindow());
  info.DestroyWindow();  // a second time does nothing
}

class NamedApp final : public ui::Application {
 public:
  NamedApp() : Application("Orvelo Server") {}
  bool InitInstance() override { return false; }
};

TEST(Dialog, MessageBoxAnswerReturnsToTheCaller) {
  NamedApp app;
  testsupport::RecordingMessageBoxes boxes;
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  boxes.QueueAnswer(platform::IDNO);
  EXPECT_EQ(dialog.MessageBox("Delete?", "", platform::MessageIcon::Question,
                              platform::MessageButtons::YesNo),
            platform::IDNO);
  EXPECT_EQ(ui::AfxMessageBox("Continue?", platform::MessageButtons::YesNo), platform::IDYES);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Orvelo Server");
  EXPECT_EQ(boxes.Shown()[1].icon, platform::MessageIcon::Question);
}

}  // namespace
