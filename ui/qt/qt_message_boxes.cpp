#include "ui/qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <optional>

namespace ui::qt {

namespace {

int ShowOnGuiThread(const platform::MessageBoxRequest& request) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (request.icon) {
    case platform::MessageIcon::Error: icon = QMessageBox::Critical; break;
    case platform::MessageIcon::Warning: icon = QMessageBox::Warning; break;
    case platform::MessageIcon::Information: icon = QMessageBox::Information; break;
    case platform::MessageIcon::Question: icon = QMessageBox::Question; break;
    case platform::MessageIcon::None: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (request.buttons == platform::MessageButtons::YesNo) buttons = QMessageBox::Yes | QMessageBox::No;
  if (request.buttons == platform::MessageButtons::OkCancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  QMessageBox box(icon, QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), buttons, QApplication::activeModalWidget());
  switch (box.exec()) {
    case QMessageBox::Ok: return platform::IDOK;
    case QMessageBox::Cancel: return platform::IDCANCEL;
    case QMessageBox::Yes: return platform::IDYES;
    case QMessageBox::No: return platform::IDNO;
    default: return ClosedAnswer(request.buttons);
  }
}

}  // namespace

int ClosedAnswer(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::Ok: return platform::IDOK;
    case platform::MessageButtons::YesNo: return platform::IDNO;
    case platform::MessageButtons::OkCancel: return platform::IDCANCEL;
  }
  return platform::IDOK;
}

QtMessageBoxes::QtMessageBoxes()
    : shared_(std::make_shared<Shared>()), previous_(platform::InstallMessageBoxes(this)) {}

QtMessageBoxes::~QtMessageBoxes() {
  platform::InstallMessageBoxes(previous_);
  std::lock_guard lock(shared_->mutex);
  shared_->closing = true;
  shared_->answered.notify_all();
}

int QtMessageBoxes::Show(const platform::MessageBoxRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return ClosedAnswer(request.buttons);
  if (QThread::currentThread() == app->thread()) return ShowOnGuiThread(request);

  auto answer = std::make_shared<std::optional<int>>();
  std::shared_ptr<Shared> shared = shared_;
  QMetaObject::invokeMethod(
      app,
      [shared, answer, request] {
        const int result = ShowOnGuiThread(request);
        std::lock_guard lock(shared->mutex);
        *answer = result;
        shared->answered.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  shared->answered.wait(lock, [&] { return answer->has_value() || shared->closing; });
  return answer->has_value() ? **answer : ClosedAnswer(request.buttons);
}

}  // namespace ui::qt
