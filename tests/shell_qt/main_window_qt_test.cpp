// The real main window drawn by Qt offscreen: it opens with its previews showing NO VIDEO and
// its lamps reflecting the server, and leaves a screenshot under the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <linux/videodev2.h>

#include "shell/rs_server_dlg.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/wait_until.h"
#include "ui/qt/qt_renderer.h"

namespace {

TEST(MainWindowOnQt, OpensWithNoVideoPreviewsAndLeavesAScreenshot) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "main_window_qt_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ui::qt::QtRenderer renderer;
  testsupport::TempConfigHome home;
  ASSERT_TRUE(shelltest::StoreDirectModeSettings());

  // A camera that has not delivered a frame yet: its preview still shows NO VIDEO, and the
  // start-up has no "No Video Capture Hardware" box to wait on.
  ScriptedVideoDevices devices;
  ScriptedVideoDevices::Device camera;
  camera.node.card = "Scripted Cam";
  camera.node.busInfo = "usb-test";
  camera.node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  devices.AddDevice(camera);
  CRSServerDlg dlg;
  dlg.Core().m_devices = &devices;
  dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(true);
  QWidget* window = renderer.WindowWidget(dlg);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    return window->isVisible() && dlg.Lamp(resources::IDC_LISTENING_LAMP) == LampColor::Green;
  }));
  // The stored record sets no server password: no phone may reach the server, and the title,
  // through Qt's own, says so.
  EXPECT_EQ(dlg.GetWindowText(), "Orvelo Server — no phone has access");
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvelo Server — no phone has access");

  // The centre of the first preview is the NO VIDEO field's colour (or its white text).
  QWidget* preview = renderer.ControlWidget(dlg, 1301);
  ASSERT_NE(preview, nullptr);
  const QImage picture = preview->grab().toImage();
  const QColor corner = picture.pixelColor(4, 4);
  EXPECT_EQ(corner.red(), 0x00);
  EXPECT_EQ(corner.green(), 0x48);
  EXPECT_EQ(corner.blue(), 0x50);

  EXPECT_TRUE(window->grab().toImage().save(ORVELO_SCREENSHOT_DIR "/main_window.png"));
  dlg.Cleanup();
  dlg.DestroyWindow();
}

}  // namespace
