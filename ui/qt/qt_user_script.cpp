#include "ui/qt/qt_user_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ui/qt/address_edit.h"

namespace ui::qt {

namespace {

constexpr const char* kWindowPrefix = "dialog ";

// The template of one of the framework's windows; 0 for any other widget.
int TemplateOf(const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  if (!widget || !widget->isWindow()) return 0;
  const QString name = widget->objectName();
  if (!name.startsWith(kWindowPrefix)) return 0;
  return name.mid(static_cast<int>(std::char_traits<char>::length(kWindowPrefix))).toInt();
}

void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

}  // namespace

QtUserScript::QtUserScript(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Step step;
    if (!(words >> step.templateId >> step.action >> step.control)) continue;
    std::getline(words >> std::ws, step.text);
    steps_.push_back(step);
  }
  qApp->installEventFilter(this);
}

QtUserScript::~QtUserScript() {
  if (qApp) qApp->removeEventFilter(this);
}

bool QtUserScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (const int templateId = TemplateOf(watched)) {
      std::fprintf(stderr, "ui-script: shown %d\n", templateId);
      std::fflush(stderr);
      QPointer<QWidget> window = static_cast<QWidget*>(watched);
      // Once the window runs its loop, as a user acts only on a window that is there.
      QTimer::singleShot(0, window, [this, window, templateId] {
        if (window) Play(window, templateId);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

void QtUserScript::Play(QWidget* window, int templateId) {
  QPointer<QWidget> alive = window;
  while (alive && alive->isVisible() && !steps_.empty() && steps_.front().templateId == templateId) {
    const Step step = steps_.front();
    steps_.pop_front();
    if (!Perform(alive, step)) {
      std::fprintf(stderr, "ui-script: cannot %s control %d of %d\n", step.action.c_str(),
                   step.control, templateId);
      std::fflush(stderr);
    }
  }
}

bool QtUserScript::Perform(QWidget* window, const Step& step) {
  const QString name = QString::number(step.control);
  if (step.action == "click") {
    auto* button = window->findChild<QAbstractButton*>(name);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
  }
  if (step.action == "type") {
    auto* edit = window->findChild<QLineEdit*>(name);
    if (!edit || !edit->isEnabled()) return false;
    edit->setFocus();
    edit->selectAll();
    // What is typed replaces the selection; nothing typed clears it.
    if (step.text.empty()) SendKey(edit, Qt::Key_Backspace);
    else SendKey(edit, Qt::Key_unknown, QString::fromStdString(step.text));
    return true;
  }
  if (step.action == "report") return Report(window, step);
  if (step.action == "heartbeat") return StartHeartbeat(window, step);
  return false;
}

bool QtUserScript::Report(QWidget* window, const Step& step) {
  QWidget* widget = window->findChild<QWidget*>(QString::number(step.control));
  QString shown;
  if (const auto* address = dynamic_cast<const AddressEdit*>(widget)) {
    shown = address->Text();
  } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    shown = edit->text();
  } else {
    return false;
  }
  std::fprintf(stderr, "ui-script: report %d %d %s\n", step.templateId, step.control, shown.toUtf8().constData());
  std::fflush(stderr);
  return true;
}

bool QtUserScript::StartHeartbeat(QWidget* window, const Step& step) {
  if (step.control <= 0) return false;
  using Clock = std::chrono::steady_clock;
  // The periods measured since the last line; the timer is the window's, so it goes with it.
  struct Beats {
    Clock::time_point last = Clock::now();
    Clock::time_point lineStart = last;
    std::string line;
  };
  auto beats = std::make_shared<Beats>();
  auto* timer = new QTimer(window);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, window, [beats] {
    const Clock::time_point now = Clock::now();
    char gap[24];
    std::snprintf(gap, sizeof gap, " %.1f", std::chrono::duration<double, std::milli>(now - beats->last).count());
    beats->line += gap;
    beats->last = now;
    if (now - beats->lineStart < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "ui-script: heartbeat%s\n", beats->line.c_str());
    std::fflush(stderr);
    beats->line.clear();
    beats->lineStart = now;
  });
  timer->start(step.control);
  return true;
}

}  // namespace ui::qt
