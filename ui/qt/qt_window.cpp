#include "ui/qt/qt_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <functional>

#include "resources/dialog_template.h"
#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/menu.h"
#include "ui/qt/address_edit.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_renderer.h"
#include "ui/user_input.h"

namespace ui::qt {

namespace style = resources::style;
namespace window_style = resources::window_style;

// The top-level widget: keys, the close button, minimising and the context menu go to the
// dialog as the user's input.
class QtWindow::Frame final : public QDialog {
 public:
  std::function<void()> onEnter, onEscape, onClose, onMinimizeChanged, onResize;
  std::function<void(const QPoint&)> onContextMenu;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        onEnter();
        return;
      case Qt::Key_Escape:
        onEscape();
        return;
      default:
        QDialog::keyPressEvent(event);
    }
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    onClose();
  }
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) onMinimizeChanged();
  }
  void contextMenuEvent(QContextMenuEvent* event) override { onContextMenu(event->globalPos()); }
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    if (onResize) onResize();
  }
};

namespace {

QFont DialogFont(const resources::DialogTemplate& t) {
  QFont font;
  font.setFamilies({QString::fromStdString(t.fontName), "Liberation Sans", "DejaVu Sans Condensed",
                    "Sans Serif"});
  font.setPixelSize((t.fontPoints * 96 + 36) / 72);
  return font;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

Qt::Alignment TextAlignment(const Control& c) {
  Qt::Alignment a = c.HasStyle(style::kAlignRight)    ? Qt::AlignRight
                    : c.HasStyle(style::kAlignCenter) ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
  return a | (c.HasStyle(style::kCenterVertically) ? Qt::AlignVCenter : Qt::AlignTop);
}

Qt::Alignment ColumnAlignment(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlign::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

bool OnGuiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QtWindow::QtWindow(QtRenderer& renderer, Dialog& dialog)
    : renderer_(renderer), dialog_(dialog), frame_(std::make_unique<Frame>()),
      fullScreen_((dialog.Template()->windowStyle & window_style::kFullScreen) != 0),
      pump_(std::make_shared<PumpState>()) {
  const resources::DialogTemplate& t = *dialog.Template();
  const std::uint32_t ws = t.windowStyle;
  Qt::WindowFlags flags = (ws & window_style::kToolWindow) ? Qt::Tool : Qt::Window;
  flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint;
  if (ws & window_style::kCaption) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (ws & window_style::kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (ws & window_style::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  if (ws & window_style::kTopmost) flags |= Qt::WindowStaysOnTopHint;
  if (fullScreen_) flags = Qt::Window | Qt::FramelessWindowHint;
  frame_->setWindowFlags(flags);
  // A window of the owner's is not blocked while the owner runs modally.
  if (fullScreen_ && dialog.GetOwner()) {
    if (QWidget* owner = renderer_.WindowWidget(*dialog.GetOwner())) frame_->setParent(owner, flags);
  }
  frame_->setFont(DialogFont(t));
  frame_->setObjectName(QString("dialog %1").arg(t.id));
  if (dialog.IsModal()) frame_->setWindowModality(Qt::ApplicationModal);

  frame_->onEnter = [this] { user::PressEnter(dialog_); };
  frame_->onEscape = [this] { user::PressEscape(dialog_); };
  frame_->onClose = [this] { user::CloseBox(dialog_); };
  frame_->onMinimizeChanged = [this] {
    const bool minimized = frame_->isMinimized();
    if (minimized != dialog_.IsIconic()) {
      dialog_.Dispatch(WM_SYSCOMMAND, minimized ? SC_MINIMIZE : SC_RESTORE, 0);
    }
  };
  frame_->onContextMenu = [this](const QPoint& at) { ShowSystemMenu(at); };

  const PixelRect size = ToPixels({0, 0, t.width, t.height});
  if (dialog.GetMenu()) {
    menuBar_ = new QMenuBar(frame_.get());
    menuBar_->setNativeMenuBar(false);
    MenuChanged();
    menuBarArea_ = QRect(0, 0, size.width, menuBar_->sizeHint().height());
    menuBar_->setGeometry(menuBarArea_);
  }
  client_ = new QWidget(frame_.get());
  client_->setGeometry(0, menuBarArea_.height(), size.width, size.height);
  if (fullScreen_) {
    frame_->resize(size.width, size.height);
    frame_->onResize = [this] { FillScreen(); };
  } else {
    frame_->setFixedSize(size.width, size.height + menuBarArea_.height());
  }
  ApplyColours(client_, 0, true);
  BuildControls();
  CaptionChanged();

  renderer_.windows_[&dialog_] = this;
  pump_->context = frame_.get();
  std::shared_ptr<PumpState> pump = pump_;
  Dialog* target = &dialog_;
  auto wake = [pump, target] {
    std::lock_guard lock(pump->mutex);
    if (!pump->context || pump->scheduled.exchange(true)) return;
    QMetaObject::invokeMethod(
        pump->context,
        [pump, target] {
          pump->scheduled = false;
          target->Queue().PumpAll();
        },
        Qt::QueuedConnection);
  };
  dialog_.Queue().SetWakeup(wake);
  wake();  // messages may have been posted before the window opened
}

QtWindow::~QtWindow() {
  // The windows of other dialogs that sit on this one belong to those dialogs: they outlive it.
  const QObjectList children = frame_->children();
  for (QObject* child : children) {
    if (auto* window = dynamic_cast<Frame*>(child)) {
      window->hide();
      window->setParent(nullptr);
    }
  }
  dialog_.Queue().SetWakeup({});
  {
    std::lock_guard lock(pump_->mutex);
    pump_->context = nullptr;
  }
  renderer_.windows_.erase(&dialog_);
  loop_.quit();
}

QWidget* QtWindow::Widget() const { return frame_.get(); }

QWidget* QtWindow::ControlWidget(int id) const {
  for (const auto& [control, widget] : widgets_) {
    if (control->Id() == id) return widget;
  }
  return nullptr;
}

void QtWindow::BuildControls() {
  for (const auto& control : dialog_.Controls()) {
    QWidget* w = MakeWidget(*control);
    const PixelRect r = ToPixels(control->Rect());
    // A combo box's rectangle includes its dropped-down list; the box itself is one line high.
    const int height = control->Kind() == ControlKind::ComboBox ? w->sizeHint().height() : r.height;
    w->setGeometry(r.x, r.y, r.width, height);
    w->setObjectName(QString::number(control->Id()));
    widgets_[control.get()] = w;
    Refresh(*control);
    // Group boxes and frames only surround other controls; they stay behind them.
    if (control->Kind() == ControlKind::GroupBox || control->Kind() == ControlKind::Frame) w->lower();
  }
}

void QtWindow::ApplyColours(QWidget* widget, int id, bool fill) {
  const std::optional<ControlColours> colours = dialog_.OnCtlColor(id);
  if (!colours) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(colours->background));
  palette.setColor(QPalette::WindowText, ToQColor(colours->text));
  // Check boxes and radio buttons paint their background with the button colour.
  if (qobject_cast<QAbstractButton*>(widget)) palette.setColor(QPalette::Button, ToQColor(colours->background));
  widget->setPalette(palette);
  widget->setBackgroundRole(QPalette::Window);
  widget->setAutoFillBackground(fill);
}

QWidget* QtWindow::MakeWidget(Control& control) {
  const int id = control.Id();
  Dialog& d = dialog_;
  switch (control.Kind()) {
    case ControlKind::Static: {
      auto* label = new QLabel(client_);
      label->setWordWrap(true);
      label->setAlignment(TextAlignment(control));
      ApplyColours(label, id, true);
      return label;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(client_);
      if (control.HasStyle(style::kPassword)) edit->setEchoMode(QLineEdit::Password);
      if (control.HasStyle(style::kDigitsOnly)) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
      }
      if (control.HasStyle(style::kAlignRight)) edit->setAlignment(Qt::AlignRight);
      QObject::connect(edit, &QLineEdit::textEdited, edit, [&d, id](const QString& text) {
        user::Type(d, id, text.toStdString());
      });
      return edit;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(client_);
      button->setAutoDefault(false);
      button->setDefault(control.HasStyle(style::kDefaultButton));
      QObject::connect(button, &QPushButton::clicked, button, [&d, id] { user::Click(d, id); });
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(client_);
      ApplyColours(box, id, true);
      QObject::connect(box, &QCheckBox::clicked, box, [&d, id] { user::Click(d, id); });
      return box;
    }
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(client_);
      radio->setAutoExclusive(false);
      ApplyColours(radio, id, true);
      QObject::connect(radio, &QRadioButton::clicked, radio, [&d, id] { user::Click(d, id); });
      return radio;
    }
    case ControlKind::GroupBox: {
      auto* group = new QGroupBox(client_);
      ApplyColours(group, id, false);
      return group;
    }
    case ControlKind::Frame: {
      auto* frame = new QFrame(client_);
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      QPalette p = frame->palette();
      p.setColor(QPalette::WindowText, Qt::black);
      frame->setPalette(p);
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      return frame;
    }
    case ControlKind::Picture: {
      auto* picture = new PictureWidget(control, client_);
      ApplyColours(picture, id, true);
      if (control.HasStyle(style::kNotify)) {
        picture->SetDoubleClickHandler([&d, id] { user::DoubleClick(d, id); });
      }
      return picture;
    }
    case ControlKind::Trackbar: {
      auto* slider = new QSlider(Qt::Horizontal, client_);
      if (control.HasStyle(style::kAutoTicks)) slider->setTickPosition(QSlider::TicksBelow);
      ApplyColours(slider, id, true);
      QObject::connect(slider, &QSlider::sliderMoved, slider,
                       [&d, id](int pos) { user::Scroll(d, id, TB_THUMBTRACK, pos); });
      QObject::connect(slider, &QSlider::sliderReleased, slider, [&d, id, slider] {
        user::Scroll(d, id, TB_THUMBPOSITION, slider->sliderPosition());
        user::Scroll(d, id, TB_ENDTRACK);
      });
      QObject::connect(slider, &QSlider::actionTriggered, slider, [&d, id](int action) {
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: user::ScrollStep(d, id, TB_LINEDOWN); break;
          case QAbstractSlider::SliderSingleStepSub: user::ScrollStep(d, id, TB_LINEUP); break;
          case QAbstractSlider::SliderPageStepAdd: user::ScrollStep(d, id, TB_PAGEDOWN); break;
          case QAbstractSlider::SliderPageStepSub: user::ScrollStep(d, id, TB_PAGEUP); break;
          case QAbstractSlider::SliderToMinimum: user::ScrollStep(d, id, TB_TOP); break;
          case QAbstractSlider::SliderToMaximum: user::ScrollStep(d, id, TB_BOTTOM); break;
          default: break;  // dragging is reported by sliderMoved and sliderReleased
        }
      });
      return slider;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(client_);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::ListView: {
      auto* table = new QTableWidget(client_);
      table->verticalHeader()->hide();
      table->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table->setSelectionMode(control.HasStyle(style::kSingleSelection)
                                  ? QAbstractItemView::SingleSelection
                                  : QAbstractItemView::ExtendedSelection);
      table->horizontalHeader()->setHighlightSections(false);
      QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [&d, id, table] {
        const auto rows = table->selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? table->currentRow() : rows.first().row();
        if (row >= 0 && !d.Item(id).IsItemSelected(row)) user::SelectRow(d, id, row);
      });
      return table;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(client_);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      QObject::connect(combo, &QComboBox::activated, combo,
                       [&d, id](int index) { user::SelectComboItem(d, id, index); });
      QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                       [&d, id](const QString& text) { user::Type(d, id, text.toStdString()); });
      return combo;
    }
    case ControlKind::IpAddress: {
      auto* address = new AddressEdit(client_);
      address->onEdited = [&d, id](const std::string& text) { user::Type(d, id, text); };
      return address;
    }
  }
  return new QWidget(client_);
}

void QtWindow::Refresh(const Control& c) {
  auto found = widgets_.find(&c);
  if (found == widgets_.end()) return;
  QWidget* w = found->second;
  const QSignalBlocker block(w);
  w->setEnabled(c.IsEnabled());
  w->setVisible(c.IsVisible());
  const QString text = Text(c.GetText());
  switch (c.Kind()) {
    case ControlKind::Static: static_cast<QLabel*>(w)->setText(text); break;
    case ControlKind::Edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      edit->setMaxLength(c.GetLimitText() > 0 ? c.GetLimitText() : 32767);
      if (edit->text() != text) edit->setText(text);
      break;
    }
    case ControlKind::PushButton: static_cast<QPushButton*>(w)->setText(text); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
      auto* button = static_cast<QAbstractButton*>(w);
      button->setText(text);
      button->setChecked(c.GetCheck() == BST_CHECKED);
      break;
    }
    case ControlKind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(text); break;
    case ControlKind::Frame: break;
    case ControlKind::Picture: static_cast<PictureWidget*>(w)->TakePicture(); break;
    case ControlKind::Trackbar: {
      auto* slider = static_cast<QSlider*>(w);
      slider->setRange(c.GetRangeMin(), c.GetRangeMax());
      slider->setSingleStep(c.GetLineSize());
      slider->setPageStep(c.GetPageSize());
      slider->setTickInterval(std::max(1, (c.GetRangeMax() - c.GetRangeMin()) / 10));
      slider->setValue(c.GetPos());
      slider->setSliderPosition(c.GetPos());
      break;
    }
    case ControlKind::Progress: {
      auto* bar = static_cast<QProgressBar*>(w);
      bar->setRange(c.GetRangeMin(), c.GetRangeMax());
      bar->setValue(c.GetPos());
      break;
    }
    case ControlKind::ListView: {
      auto* table = static_cast<QTableWidget*>(w);
      const auto& columns = c.Columns();
      table->setColumnCount(static_cast<int>(columns.size()));
      for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        auto* header = new QTableWidgetItem(Text(columns[i].heading));
        header->setTextAlignment(ColumnAlignment(columns[i].align));
        table->setHorizontalHeaderItem(i, header);
        table->setColumnWidth(i, columns[i].width);
      }
      table->setShowGrid(c.GetExtendedStyle() & LVS_EX_GRIDLINES);
      table->setSelectionBehavior(c.GetExtendedStyle() & LVS_EX_FULLROWSELECT
                                      ? QAbstractItemView::SelectRows
                                      : QAbstractItemView::SelectItems);
      table->setRowCount(c.GetItemCount());
      table->clearSelection();
      for (int row = 0; row < c.GetItemCount(); ++row) {
        table->setRowHeight(row, table->fontMetrics().height() + 4);
        for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
          auto* item = new QTableWidgetItem(Text(c.GetItemText(row, col)));
          item->setTextAlignment(ColumnAlignment(columns[col].align));
          table->setItem(row, col, item);
        }
        if (c.IsItemSelected(row)) table->selectRow(row);
      }
      break;
    }
    case ControlKind::ComboBox: {
      auto* combo = static_cast<QComboBox*>(w);
      combo->clear();
      for (int i = 0; i < c.GetCount(); ++i) combo->addItem(Text(c.GetLBText(i)));
      combo->setCurrentIndex(c.GetCurSel());
      combo->setEditText(text);
      break;
    }
    case ControlKind::IpAddress: static_cast<AddressEdit*>(w)->SetFields(c.GetAddressFields()); break;
  }
}

void QtWindow::ControlChanged(const Control& control, ControlChange change) {
  if (OnGuiThread()) {
    auto found = widgets_.find(&control);
    if (change == ControlChange::Focus && found != widgets_.end()) found->second->setFocus();
    Refresh(control);
    return;
  }
  // A picture handed over from another thread: shown when the GUI thread gets to it.
  const int id = control.Id();
  Dialog* d = &dialog_;
  QMetaObject::invokeMethod(
      frame_.get(),
      [this, d, id] {
        if (d->HasItem(id)) Refresh(d->Item(id));
      },
      Qt::QueuedConnection);
}

void QtWindow::FillMenu(QMenu* target, const Menu& menu, bool system) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const Menu::Item& item = menu.GetItem(i);
    if (item.separator) {
      target->addSeparator();
    } else if (item.popup) {
      FillMenu(target->addMenu(Text(item.text)), *item.popup, system);
    } else {
      QAction* action = target->addAction(Text(item.text));
      action->setEnabled(!item.greyed);
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, action, [this, id, system] {
        if (system) user::ChooseSystemMenu(dialog_, id);
        else user::ChooseMenu(dialog_, id);
      });
    }
  }
}

void QtWindow::MenuChanged() {
  const Menu* menu = dialog_.GetMenu();
  if (!menuBar_ || !menu) return;
  menuBar_->clear();
  if (const auto background = menu->GetBackground()) {
    const QString colour = ToQColor(*background).name();
    menuBar_->setStyleSheet(QString("QMenuBar, QMenu { background-color: %1; }").arg(colour));
  }
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const Menu::Item& item = menu->GetItem(i);
    if (item.separator) {
      menuBar_->addSeparator();
    } else if (item.popup) {
      FillMenu(menuBar_->addMenu(Text(item.text)), *item.popup, false);
    } else {
      QAction* action = menuBar_->addAction(Text(item.text));
      action->setEnabled(!item.greyed);
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, action, [this, id] { user::ChooseMenu(dialog_, id); });
    }
  }
  // A style change lays the bar out anew; it keeps its place above the client area.
  menuBar_->setGeometry(menuBarArea_);
}

// The window manager owns the title bar's menu, so the system menu opens on a right click.
void QtWindow::ShowSystemMenu(const QPoint& at) {
  const Menu& system = dialog_.GetSystemMenu();
  if (system.GetMenuItemCount() == 0 || !dialog_.AcceptsInput()) return;
  QMenu popup(frame_.get());
  if (const auto background = system.GetBackground()) {
    popup.setStyleSheet(QString("QMenu { background-color: %1; }").arg(ToQColor(*background).name()));
  }
  FillMenu(&popup, system, true);
  popup.exec(at);
}

void QtWindow::CaptionChanged() {
  frame_->setWindowTitle(Text(dialog_.GetWindowText()));
  if (auto icon = dialog_.GetIcon()) {
    frame_->setWindowIcon(QIcon(QPixmap::fromImage(WrapBitmap(*icon).copy())));
  }
}

void QtWindow::Show(bool visible) {
  if (visible && fullScreen_) frame_->showFullScreen();
  else frame_->setVisible(visible);
}

void QtWindow::FillScreen() {
  client_->setGeometry(frame_->rect());
  for (const auto& [control, widget] : widgets_) widget->setGeometry(client_->rect());
}

void QtWindow::SetMinimized(bool minimized) {
  if (minimized == frame_->isMinimized()) return;
  if (minimized) frame_->showMinimized();
  else frame_->showNormal();
}

void QtWindow::RunModalLoop() {
  if (dialog_.HasEnded()) return;
  loop_.exec();
}

void QtWindow::EndModalLoop() { loop_.quit(); }

void QtWindow::StartTimer(UINT id, std::uint32_t periodMs) {
  StopTimer(id);
  auto* timer = new QTimer(frame_.get());
  timer->setInterval(static_cast<int>(periodMs));
  Dialog* d = &dialog_;
  QObject::connect(timer, &QTimer::timeout, timer, [d, id] { d->Dispatch(WM_TIMER, id, 0); });
  timers_[id] = timer;
  timer->start();
}

void QtWindow::StopTimer(UINT id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();  // the timer may be the one whose tick is being handled
  timers_.erase(it);
}

}  // namespace ui::qt
