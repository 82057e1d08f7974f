// The IP address control on Qt: four fields of up to three digits between dots, typed as in the
// address field of any desktop program. A dot, or a field's third digit, moves on to the next
// field; Backspace at the start of a field goes back into the one before and deletes there; the
// arrow keys cross from field to field, Home and End go to the first and the last. Tab enters
// the control at its first field and leaves it. Every change hands the whole address to
// `onEdited` as "a.b.c.d" (a blank field empty); whether each field is in range is checked by
// the dialog when it is closed with OK.
#pragma once

#include <QFrame>
#include <array>
#include <functional>
#include <string>

#include "ui/control.h"

class QLineEdit;

namespace ui::qt {

class AddressEdit final : public QFrame {
 public:
  static constexpr int kFields = 4;

  explicit AddressEdit(QWidget* parent);

  std::function<void(const std::string& address)> onEdited;

  // Shows the control's fields. A field that already shows its number is left alone, with the
  // user's cursor and leading zeros.
  void SetFields(const Control::AddressFields& fields);
  // What the fields show, joined by dots.
  QString Text() const;
  QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Place { Start, End, All };
  // True when the key was taken here.
  bool Key(int field, int key);
  void Edited();
  void MoveTo(int field, Place place);

  std::array<QLineEdit*, kFields> fields_{};
};

}  // namespace ui::qt
