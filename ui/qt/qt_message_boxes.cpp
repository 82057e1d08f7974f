#include "ui/qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>

namespace ui::qt {

namespace {

QMessageBox::StandardButton ToQt(int answer) {
  switch (answer) {
    case platform::IDCANCEL: return QMessageBox::Cancel;
    case platform::IDYES: return QMessageBox::Yes;
    case platform::IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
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
    : context_(QCoreApplication::instance()), previous_(platform::InstallMessageBoxes(this)) {}

QtMessageBoxes::~QtMessageBoxes() {
  {
    std::lock_guard lock(mutex_);
    context_ = nullptr;
  }
  platform::InstallMessageBoxes(previous_);
}

bool QtMessageBoxes::OnBoxThread() const {
  std::lock_guard lock(mutex_);
  return !context_ || QThread::currentThread() == context_->thread();
}

void QtMessageBoxes::WakeBoxThread() {
  std::lock_guard lock(mutex_);
  if (!context_) return;
  QMetaObject::invokeMethod(context_, [] { platform::ServeMessageBoxes(); }, Qt::QueuedConnection);
}

void QtMessageBoxes::CloseShownBoxes() {
  for (ShownBox* shown : shown_) {
    shown->closed = true;
    shown->box->done(QMessageBox::Cancel);
  }
}

int QtMessageBoxes::Show(const platform::MessageBoxRequest& request) {
  {
    std::lock_guard lock(mutex_);
    if (!context_) return ClosedAnswer(request.buttons);
  }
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
  const int defaultAnswer = platform::DefaultAnswer(request);
  box.setDefaultButton(ToQt(defaultAnswer));
  ShownBox shown{&box};
  shown_.push_back(&shown);
  const int result = box.exec();
  shown_.erase(std::remove(shown_.begin(), shown_.end(), &shown), shown_.end());
  if (shown.closed) return defaultAnswer;
  switch (result) {
    case QMessageBox::Ok: return platform::IDOK;
    case QMessageBox::Cancel: return platform::IDCANCEL;
    case QMessageBox::Yes: return platform::IDYES;
    case QMessageBox::No: return platform::IDNO;
    default: return ClosedAnswer(request.buttons);
  }
}

}  // namespace ui::qt
