// A termination request goes to the application, which carries it out on the window's thread:
// every modal dialog but the main window ends as Cancel, nested ones included, boxes answer
// with their default button, no further dialog opens, and the application ends the program.
#include <gtest/gtest.h>

#include <thread>

#include "resources/resource_ids.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/ui/example_dialogs.h"
#include "ui/application.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDCANCEL;

class EndingApp final : public ui::Application {
 public:
  explicit EndingApp(ui::Dialog& main) : Application("Orvelo Server"), main_(main) { SetMainWindow(&main); }
  bool InitInstance() override { return false; }
  void OnTerminationRequest() override {
    ++requests;
    // The main window is still open: ending it is the application's own step.
    mainOpenWhenAsked = main_.IsWindow() && !main_.HasEnded();
    main_.EndDialog(IDCANCEL);
  }
  int requests = 0;
  bool mainOpenWhenAsked = false;

 private:
  ui::Dialog& main_;
};

TEST(Termination, EndsNestedModalDialogsAsCancelThenLetsTheApplicationEndTheProgram) {
  testsupport::RecordingMessageBoxes boxes;
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog main;
  EndingApp app(main);
  ASSERT_TRUE(screen.Start(main));

  int inner = 0;
  int afterEnd = 0;
  int boxAnswer = 0;
  bool innerOpenAfterRequest = true;
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    // From another thread, as the signal watcher asks; carried out when the queues are pumped.
    std::thread([] { ui::RequestTermination(); }).join();
    screen.PumpAll();
    innerOpenAfterRequest = user.IsOpen();
  });
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser&) {
    uitest::ExamplePasswordDialog password;
    inner = password.DoModal();
    // Whatever the program does next while it ends opens nothing and asks nobody.
    uitest::ExamplePasswordDialog next;
    afterEnd = next.DoModal();
    boxAnswer = ui::AfxMessageBox("Save the changes?", platform::MessageButtons::YesNo);
  });
  uitest::ExamplePortsDialog ports;
  const int outer = ports.DoModal();
  screen.PumpAll();

  EXPECT_FALSE(innerOpenAfterRequest);
  EXPECT_EQ(inner, IDCANCEL);
  EXPECT_EQ(outer, IDCANCEL);
  EXPECT_EQ(afterEnd, IDCANCEL);
  EXPECT_EQ(boxAnswer, platform::IDYES);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(app.requests, 1);
  EXPECT_TRUE(app.mainOpenWhenAsked);
  EXPECT_FALSE(main.IsWindow());
  EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
}

TEST(Termination, ARequestWithoutAnApplicationOrAfterItIsGoneDoesNothing) {
  ui::RequestTermination();
  {
    uitest::GalleryDialog main;
    EndingApp app(main);
  }
  ui::RequestTermination();
  // Boxes are ordinary again once the application that ended has gone.
  testsupport::RecordingMessageBoxes boxes;
  EXPECT_EQ(ui::AfxMessageBox("Continue?", platform::MessageButtons::YesNo), platform::IDYES);
  EXPECT_EQ(boxes.Count(), 1u);
}

}  // namespace
