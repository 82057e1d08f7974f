#include "ui/qt/address_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ui::qt {

namespace {

constexpr int kDigits = 3;

std::optional<int> FieldNumber(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toInt();
}

}  // namespace

AddressEdit::AddressEdit(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kFields; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(".", this);
      dot->setBackgroundRole(QPalette::Base);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setMaxLength(kDigits);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), field));
    // Tab moves between controls; the fields after the first are reached from within.
    field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    field->installEventFilter(this);
    QObject::connect(field, &QLineEdit::textEdited, this, [this, i] {
      Edited();
      const QLineEdit* f = Field(i);
      if (f->text().size() == kDigits && f->cursorPosition() == kDigits && i + 1 < kFields) {
        MoveTo(i + 1, Place::All);
      }
    });
    layout->addWidget(field, 1);
    fields_[static_cast<std::size_t>(i)] = field;
  }
  setFocusProxy(fields_[0]);
}

void AddressEdit::SetFields(const Control::AddressFields& fields) {
  for (int i = 0; i < kFields; ++i) {
    const std::optional<int>& value = fields[static_cast<std::size_t>(i)];
    QLineEdit* field = Field(i);
    if (FieldNumber(field->text()) != value) field->setText(value ? QString::number(*value) : QString());
  }
}

QString AddressEdit::Text() const {
  QStringList parts;
  for (const QLineEdit* field : fields_) parts << field->text();
  return parts.join('.');
}

bool AddressEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (int i = 0; i < kFields; ++i) {
      if (watched == Field(i)) return Key(i, static_cast<QKeyEvent*>(event)->key());
    }
  }
  return QFrame::eventFilter(watched, event);
}

bool AddressEdit::Key(int i, int key) {
  QLineEdit* field = Field(i);
  const bool plainCursor = !field->hasSelectedText();
  const bool atStart = plainCursor && field->cursorPosition() == 0;
  const bool atEnd = plainCursor && field->cursorPosition() == field->text().size();
  switch (key) {
    case Qt::Key_Period:
      // A dot ends a field that holds something; in a blank one (the third digit just moved
      // here) it has nothing to end.
      if (!field->text().isEmpty() && i + 1 < kFields) MoveTo(i + 1, Place::All);
      return true;
    case Qt::Key_Backspace:
      if (!atStart || i == 0) return false;
      MoveTo(i - 1, Place::End);
      if (QLineEdit* before = Field(i - 1); !before->text().isEmpty()) {
        before->setText(before->text().chopped(1));
        Edited();
      }
      return true;
    case Qt::Key_Left:
      if (!atStart || i == 0) return false;
      MoveTo(i - 1, Place::End);
      return true;
    case Qt::Key_Right:
      if (!atEnd || i + 1 == kFields) return false;
      MoveTo(i + 1, Place::Start);
      return true;
    case Qt::Key_Home:
      MoveTo(0, Place::Start);
      return true;
    case Qt::Key_End:
      MoveTo(kFields - 1, Place::End);
      return true;
    default:
      return false;
  }
}

void AddressEdit::Edited() {
  if (onEdited) onEdited(Text().toStdString());
}

void AddressEdit::MoveTo(int i, Place place) {
  QLineEdit* field = Field(i);
  field->setFocus(Qt::OtherFocusReason);
  switch (place) {
    case Place::Start: field->setCursorPosition(0); break;
    case Place::End: field->setCursorPosition(static_cast<int>(field->text().size())); break;
    case Place::All: field->selectAll(); break;
  }
}

}  // namespace ui::qt
