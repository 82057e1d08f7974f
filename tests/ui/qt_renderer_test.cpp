// The Qt renderer, offscreen: every template builds with all its controls at their places and
// leaves a screenshot under the build folder; modal dialogs, message boxes, timers, sent
// messages and pictures from other threads work through the real event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <functional>

#include "platform/threading.h"
#include "resources/bitmap.h"
#include "resources/colours.h"
#include "tests/support/wait_until.h"
#include "tests/ui/example_dialogs.h"
#include "ui/dialog_units.h"
#include "ui/qt/address_edit.h"
#include "ui/qt/qt_renderer.h"

namespace {

using resources::IDOK;

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qt_renderer_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `done` holds (generous time-out).
bool ProcessUntil(const std::function<bool()>& done) {
  return testsupport::WaitUntil([&] {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  });
}

// Clicks the button of the next message box that opens, from inside its own loop.
void AnswerNextBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (text) *text = box->text().toStdString();
    box->button(button)->click();
    poll->deleteLater();
  });
  poll->start(5);
}

std::shared_ptr<const resources::Bitmap> TestPattern(int width, int height, int seed) {
  auto b = std::make_shared<resources::Bitmap>();
  b->width = width;
  b->height = height;
  b->pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &b->pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(60 + 120 * y / height);
      p[1] = static_cast<std::uint8_t>((x * 255 / width + seed * 50) % 256);
      p[2] = static_cast<std::uint8_t>(40 + seed * 30);
    }
  }
  return b;
}

// A window shown the way the program colours its main window: steel blue everywhere, the two
// panel titles white on dark blue.
class PreviewDialog final : public ui::Dialog {
 public:
  explicit PreviewDialog(int id) : Dialog(id) {}
  std::optional<ui::ControlColours> OnCtlColor(int id) override {
    if (TemplateId() != resources::IDD_MAIN_WINDOW) return std::nullopt;
    if (id == 1059 || id == 1060) return ui::ControlColours{resources::kWhite, resources::kDarkBlue};
    return ui::ControlColours{resources::kBlack, resources::kSteelBlue};
  }
};

QString ScreenshotPath(int id) {
  QDir().mkpath(ORVELO_SCREENSHOT_DIR);
  return QString(ORVELO_SCREENSHOT_DIR) + QString("/template_%1.png").arg(id);
}

TEST(QtRenderer, EveryTemplateBuildsWithItsControlsAndLeavesAScreenshot) {
  ui::qt::QtRenderer qt;
  uitest::RegisterGalleryTemplate();
  for (const resources::DialogTemplate* t : resources::AllDialogTemplates()) {
    SCOPED_TRACE("template " + std::to_string(t->id));
    std::unique_ptr<ui::Dialog> shown;
    if (t->id == uitest::kGalleryTemplate) shown = std::make_unique<uitest::GalleryDialog>();
    else shown = std::make_unique<PreviewDialog>(t->id);
    ui::Dialog& dialog = *shown;
    ASSERT_TRUE(dialog.Create());
    dialog.SetIcon(resources::LoadIcon(resources::IDI_MAIN_ICON));
    if (t->id == resources::IDD_MAIN_WINDOW) {
      dialog.GetMenu()->SetBackground(resources::kSteelBlue);
      for (int k = 0; k < 4; ++k) {
        dialog.SetDlgItemPicture(1301 + k, TestPattern(326, 245, k),
                                 {{"Camera " + std::to_string(k + 1), 8, 6, 0xFFFFFF, 10}});
      }
    }
    if (t->id == resources::IDD_INFO) dialog.Item(1021).SetPos(40);
    dialog.ShowWindow(true);
    QWidget* window = qt.WindowWidget(dialog);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return window->isVisible(); }));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();

    // A full-screen window covers the screen, and its controls cover the window.
    const bool fullScreen = t->windowStyle & resources::window_style::kFullScreen;
    if (fullScreen) {
      ASSERT_TRUE(ProcessUntil([&] { return window->isFullScreen(); }));
      EXPECT_EQ(window->size(), window->screen()->size());
    }
    for (const auto& c : t->controls) {
      if (c.id == resources::kUnnamedControl) continue;
      QWidget* w = qt.ControlWidget(dialog, c.id);
      ASSERT_NE(w, nullptr) << "control " << c.id;
      if (fullScreen) {
        EXPECT_EQ(w->size(), window->size()) << "control " << c.id;
        continue;
      }
      const ui::PixelRect r = ui::ToPixels(c.rect);
      const int height = c.kind == resources::ControlKind::ComboBox ? w->height() : r.height;
      EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, height)) << "control " << c.id;
    }
    const ui::PixelRect client = ui::ToPixels({0, 0, t->width, t->height});
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.width(), fullScreen ? window->width() : client.width);
    EXPECT_GE(shot.height(), fullScreen ? window->height() : client.height);
    EXPECT_TRUE(shot.save(ScreenshotPath(t->id)));
    dialog.DestroyWindow();
  }
}

// Enter answers a box with its default button: the first one, or the one the request names (a
// question whose answer Yes would delete something has No there).
TEST(QtRenderer, EnterAnswersABoxWithItsDefaultButton) {
  ui::qt::QtRenderer qt;
  struct EnterCase {
    int defaultAnswer;
    int answer;
  };
  for (const EnterCase c : {EnterCase{0, platform::IDYES}, EnterCase{platform::IDNO, platform::IDNO}}) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QTest::keyClick(box, Qt::Key_Return);
      poll->deleteLater();
    });
    poll->start(5);
    EXPECT_EQ(platform::ShowMessageBox({"Delete it?", "Orvelo Server", platform::MessageIcon::Question,
                                        platform::MessageButtons::YesNo, c.defaultAnswer}),
              c.answer)
        << c.defaultAnswer;
  }
}

TEST(QtRenderer, ModalDialogRefusesThenTakesTypedValue) {
  ui::qt::QtRenderer qt;
  uitest::ExamplePortsDialog dialog;
  std::string refusal;
  QTimer::singleShot(0, [&] {
    auto* edit = qobject_cast<QLineEdit*>(qt.ControlWidget(dialog, 1041));
    auto* ok = qobject_cast<QPushButton*>(qt.ControlWidget(dialog, IDOK));
    if (!edit || !ok) {
      ADD_FAILURE() << "the ports dialog lacks its widgets";
      dialog.EndDialog(-1);
      return;
    }
    edit->selectAll();
    QTest::keyClicks(edit, "65536");
    AnswerNextBox(QMessageBox::Ok, &refusal);
    QTest::mouseClick(ok, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, "65535");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(refusal, "Please enter an integer between 1 and 65535.");
  EXPECT_EQ(dialog.command, 65535);
}

TEST(QtRenderer, WorkerThreadsReachTheWindowThroughTheEventLoop) {
  ui::qt::QtRenderer qt;
  uitest::GalleryDialog dialog;
  ASSERT_TRUE(dialog.Create());
  int ticks = 0;
  const ui::UINT timer = dialog.SetTimer(5, 0);
  EXPECT_EQ(timer, 5u);

  std::atomic<bool> done{false};
  ui::LRESULT sent = 0;
  int answer = 0;
  AnswerNextBox(QMessageBox::Ok);
  platform::Thread worker([&] {
    sent = dialog.SendMessage(ui::WM_APP + 2, 41, 0);
    answer = ServerMessageBox("Failed hr=0x%x", 0x80004005u);
    dialog.SetDlgItemPicture(uitest::kGalleryPicture, TestPattern(8, 8, 3));
    done = true;
  });
  ASSERT_TRUE(ProcessUntil([&] { return done.load(); }));
  ASSERT_TRUE(worker.Join(10000));
  EXPECT_EQ(sent, 42);
  EXPECT_EQ(answer, platform::IDOK);

  // The picture reaches the widget on the GUI thread; its colour shows in the middle.
  QWidget* picture = qt.ControlWidget(dialog, uitest::kGalleryPicture);
  ASSERT_TRUE(ProcessUntil([&] {
    const QColor c = picture->grab().toImage().pixelColor(picture->width() / 2, picture->height() / 2);
    return c.red() == 40 + 3 * 30;
  }));

  ASSERT_TRUE(ProcessUntil([&] {
    ticks = static_cast<int>(std::count(dialog.events.begin(), dialog.events.end(), "timer 5"));
    return ticks >= 3;
  }));
  dialog.DestroyWindow();
}

}  // namespace

// Counts the modal blocking Qt announces to a window.
class BlockWatcher final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked = true;
    if (event->type() == QEvent::WindowUnblocked) blocked = false;
    return false;
  }
  bool blocked = false;
};

TEST(QtRenderer, AFullScreenWindowTakesInputWhileItsOwnerRunsModally) {
  ui::qt::QtRenderer qt;
  uitest::ExamplePortsDialog owner;
  ui::Dialog fullScreen(resources::IDD_FULL_SCREEN, &owner);
  ui::Dialog other(resources::IDD_INFO);
  BlockWatcher fullScreenWatch, otherWatch;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(fullScreen.Create());
    ASSERT_TRUE(other.Create());
    qt.WindowWidget(fullScreen)->installEventFilter(&fullScreenWatch);
    qt.WindowWidget(other)->installEventFilter(&otherWatch);
    fullScreen.ShowWindow(true);
    other.ShowWindow(true);
    shown = ProcessUntil([&] { return qt.WindowWidget(fullScreen)->isFullScreen() && otherWatch.blocked; });
    fullScreen.DestroyWindow();
    other.DestroyWindow();
    owner.EndDialog(resources::IDCANCEL);
  });
  owner.DoModal();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(otherWatch.blocked);  // a window of nobody's is blocked, as the check expects
  EXPECT_FALSE(fullScreenWatch.blocked);
}

TEST(QtRenderer, AFullScreenWindowOutlivesTheWindowOfItsOwner) {
  ui::qt::QtRenderer qt;
  uitest::GalleryDialog owner;
  ASSERT_TRUE(owner.Create());
  ui::Dialog fullScreen(resources::IDD_FULL_SCREEN, &owner);
  ASSERT_TRUE(fullScreen.Create());
  fullScreen.ShowWindow(true);
  owner.DestroyWindow();
  fullScreen.SetDlgItemPicture(1000, TestPattern(8, 8, 1));
  QApplication::processEvents();
  EXPECT_NE(qt.WindowWidget(fullScreen), nullptr);
  fullScreen.DestroyWindow();
}

namespace {

// Keys for the address control: digits and '.' as typed, 'B' Backspace, '<' and '>' the arrow
// keys, 'E' End; each goes to the field that has the focus then.
void TypeInto(QWidget* window, const std::string& keys) {
  for (char key : keys) {
    QWidget* target = window->focusWidget();
    ASSERT_NE(target, nullptr);
    switch (key) {
      case 'B': QTest::keyClick(target, Qt::Key_Backspace); break;
      case '<': QTest::keyClick(target, Qt::Key_Left); break;
      case '>': QTest::keyClick(target, Qt::Key_Right); break;
      case 'E': QTest::keyClick(target, Qt::Key_End); break;
      default: QTest::keyClick(target, key); break;
    }
  }
}

struct AddressCase {
  const char* name;
  const char* keys;
  const char* shown;
  ui::Control::AddressFields fields;
};

}  // namespace

// The address fields type as in any desktop program, from 127.0.0.1 with the cursor at the end
// of the first field: what the keys leave shown, and the fields the dialog reads.
TEST(QtRenderer, TheAddressFieldsTypeAsInAnyDesktopProgram) {
  const std::string clear = "E" + std::string(12, 'B');  // Backspace goes back field by field
  const AddressCase cases[] = {
      {"emptied, then typed with dots", "10.1.2.3", "10.1.2.3", {10, 1, 2, 3}},
      {"three digits move on; the dot after them is spent", "192.168.1.1", "192.168.1.1", {192, 168, 1, 1}},
      {"leading zeros stay as typed", "010.0.0.7", "010.0.0.7", {10, 0, 0, 7}},
      {"a dot in a blank field does nothing", ".5", "5...", {5, {}, {}, {}}},
      {"arrows cross fields", "1.2<<9", "19.2..", {19, 2, {}, {}}},
      {"a field above 255 is kept for OK to refuse", "999.1.2.3", "999.1.2.3", {999, 1, 2, 3}},
  };
  ui::qt::QtRenderer qt;
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    uitest::GalleryDialog dialog;
    dialog.address = 0x7F000001;
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(true);
    auto* address = dynamic_cast<ui::qt::AddressEdit*>(qt.ControlWidget(dialog, uitest::kGalleryAddress));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->Text(), "127.0.0.1");
    address->setFocus();
    TypeInto(address->window(), clear);
    EXPECT_EQ(address->Text(), "...");
    TypeInto(address->window(), c.keys);
    EXPECT_EQ(address->Text().toStdString(), c.shown);
    EXPECT_EQ(dialog.Item(uitest::kGalleryAddress).GetAddressFields(), c.fields);
    dialog.DestroyWindow();
  }
}
