#include "ui/dialog.h"

#include <algorithm>
#include <stdexcept>

#include "resources/menu_template.h"
#include "resources/resource_ids.h"
#include "ui/application.h"
#include "ui/data_exchange.h"
#include "ui/user_input.h"

namespace ui {

namespace {

// A private message: lParam-free work carried to the window's thread.
constexpr UINT kRunOnWindowThread = 0x7FFF;

// The open modal dialogs in the order they opened; every window lives on the one window thread.
std::vector<Dialog*>& OpenModalDialogs() {
  static std::vector<Dialog*> open;
  return open;
}

bool RefusedWhileEnding(const Dialog& dialog) {
  const Application* app = Application::Current();
  return app && app->Ending() && app->MainWindow() != &dialog;
}

}  // namespace

Dialog::Dialog(int templateId, Dialog* owner) : templateId_(templateId), owner_(owner) {
  queue_.SetHandler([this](const Message& m) -> LRESULT {
    if (m.message == kRunOnWindowThread) {
      return (*static_cast<std::function<LRESULT()>*>(m.keepAlive.get()))();
    }
    return Dispatch(m.message, m.wParam, m.lParam);
  });
}

Dialog::~Dialog() {
  auto& open = OpenModalDialogs();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  queue_.Close();
  std::lock_guard lock(viewMutex_);
  view_.reset();
}

bool Dialog::Open(bool modal) {
  if (view_) return false;
  template_ = resources::FindDialogTemplate(templateId_);
  Renderer* renderer = CurrentRenderer();
  if (!template_ || !renderer) return false;
  modal_ = modal;
  ended_ = false;
  result_ = 0;
  visible_ = false;
  minimized_ = false;
  focusId_ = 0;
  caption_ = template_->caption;
  BuildControls();
  BuildMenus();
  {
    std::lock_guard lock(viewMutex_);
    view_ = renderer->CreateView(*this);
  }
  if (modal) {
    modalOwner_ = Owner();
    if (modalOwner_) ++modalOwner_->modalChildren_;
    OpenModalDialogs().push_back(this);
  }
  Dispatch(WM_INITDIALOG);
  if (!ended_ && (modal || (template_->windowStyle & resources::window_style::kVisible))) {
    ShowWindow(true);
  }
  return true;
}

bool Dialog::OpenModal() { return Open(true); }

int Dialog::CloseModal() {
  if (view_) {
    Dispatch(WM_DESTROY);
    Close();
  }
  return result_;
}

int Dialog::DoModal() {
  if (RefusedWhileEnding(*this)) return resources::IDCANCEL;
  if (!OpenModal()) return -1;
  view_->RunModalLoop();
  return CloseModal();
}

bool Dialog::Create() { return Open(false); }

void Dialog::DestroyWindow() {
  if (!view_) return;
  Dispatch(WM_DESTROY);
  Close();
}

void Dialog::Close() {
  if (modalOwner_) {
    --modalOwner_->modalChildren_;
    modalOwner_ = nullptr;
  }
  auto& open = OpenModalDialogs();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  for (const auto& [id, period] : timers_) view_->StopTimer(id);
  timers_.clear();
  std::unique_ptr<WindowView> view;
  {
    std::lock_guard lock(viewMutex_);
    view = std::move(view_);
  }
  view.reset();
  visible_ = false;
  {
    std::lock_guard lock(viewMutex_);
    controls_.clear();
    byId_.clear();
  }
  menu_.reset();
  systemMenu_.RemoveAll();
}

void Dialog::EndDialog(int result) {
  result_ = result;
  if (!view_) return;
  if (modal_) {
    ended_ = true;
    view_->EndModalLoop();
  } else {
    ShowWindow(false);
  }
}

Dialog* Dialog::Owner() const {
  if (owner_) return owner_;
  Application* app = Application::Current();
  Dialog* main = app ? app->MainWindow() : nullptr;
  return main != this && main && main->IsWindow() ? main : nullptr;
}

void Dialog::BuildControls() {
  std::lock_guard lock(viewMutex_);
  controls_.clear();
  byId_.clear();
  for (const auto& t : template_->controls) {
    controls_.push_back(std::make_unique<Control>(t, static_cast<ControlNotifier&>(*this)));
    if (t.id != resources::kUnnamedControl) byId_.emplace(t.id, controls_.back().get());
  }
}

void Dialog::BuildMenus() {
  menu_.reset();
  if (template_->menu != 0) {
    if (const auto* t = resources::FindMenuTemplate(template_->menu)) {
      menu_ = std::make_unique<Menu>(*t);
      menu_->SetChangeListener([this] { MenuChanged(); });
    }
  }
  systemMenu_.RemoveAll();
  if (template_->windowStyle & resources::window_style::kSystemMenu) {
    if (template_->windowStyle & resources::window_style::kMinimizeBox) {
      systemMenu_.AppendItem("Mi&nimize", SC_MINIMIZE);
    }
    systemMenu_.AppendItem("&Close", SC_CLOSE);
  }
  systemMenu_.SetChangeListener([this] { MenuChanged(); });
}

void Dialog::ControlChanged(const Control& control, ControlChange change) {
  std::lock_guard lock(viewMutex_);
  if (view_) view_->ControlChanged(control, change);
}

void Dialog::MenuChanged() {
  if (view_) view_->MenuChanged();
}

void Dialog::ShowWindow(bool visible) {
  if (!queue_.OnWindowThread()) {
    RunOnWindowThread([this, visible] {
      ShowWindow(visible);
      return LRESULT{0};
    });
    return;
  }
  if (!view_) return;
  visible_ = visible;
  view_->Show(visible);
}

void Dialog::SetWindowText(std::string caption) {
  caption_ = std::move(caption);
  if (view_) view_->CaptionChanged();
}

void Dialog::SetIcon(std::shared_ptr<const resources::Bitmap> icon) {
  icon_ = std::move(icon);
  if (view_) view_->CaptionChanged();
}

Control& Dialog::Item(int id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) {
    throw std::out_of_range("dialog " + std::to_string(templateId_) + " has no control " +
                            std::to_string(id) + (view_ ? "" : " (window not open)"));
  }
  return *it->second;
}

const Control& Dialog::Item(int id) const { return const_cast<Dialog*>(this)->Item(id); }

bool Dialog::HasItem(int id) const { return byId_.count(id) != 0; }

std::vector<Control*> Dialog::RadioGroup(int id) {
  std::vector<Control*> group;
  bool found = false;
  for (const auto& c : controls_) {
    const bool radio = c->Kind() == ControlKind::RadioButton;
    if (!radio || c->HasStyle(resources::style::kGroup)) {
      if (found) break;
      group.clear();
    }
    if (!radio) continue;
    group.push_back(c.get());
    if (c->Id() == id) found = true;
  }
  if (!found) group.clear();
  return group;
}

void Dialog::CheckRadioButton(int id) {
  for (Control* c : RadioGroup(id)) c->SetCheck(c->Id() == id ? BST_CHECKED : BST_UNCHECKED);
}

void Dialog::GotoDlgCtrl(int id) {
  focusId_ = id;
  Control& control = Item(id);
  ControlChanged(control, ControlChange::Focus);
}

int Dialog::GetDefaultButton() const {
  for (const auto& c : controls_) {
    if (c->Kind() == ControlKind::PushButton && c->HasStyle(resources::style::kDefaultButton)) {
      return c->Id();
    }
  }
  return 0;
}

void Dialog::SetDlgItemBitmap(int id, std::shared_ptr<const resources::Bitmap> bitmap) {
  RunOnWindowThread([this, id, bitmap = std::move(bitmap)] {
    if (HasItem(id)) Item(id).SetBitmap(bitmap);
    return LRESULT{0};
  });
}

void Dialog::SetDlgItemPicture(int id, std::shared_ptr<const resources::Bitmap> picture,
                               std::vector<PictureText> texts) {
  std::lock_guard lock(viewMutex_);
  auto it = byId_.find(id);
  if (it == byId_.end() || it->second->Kind() != ControlKind::Picture) return;
  it->second->SetPicture(std::move(picture), std::move(texts));
}

LRESULT Dialog::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETPOS:
    case TBM_SETPOS:
    case TBM_SETRANGEMAX:
    case BM_SETCHECK:
      break;
    default:
      throw std::invalid_argument("unsupported control message " + std::to_string(message));
  }
  return RunOnWindowThread([=, this]() -> LRESULT {
    if (!HasItem(id)) return 0;
    Control& c = Item(id);
    switch (message) {
      case PBM_SETRANGE: {
        const int previous = (c.GetRangeMin() & 0xFFFF) | (c.GetRangeMax() << 16);
        c.SetRange(static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)));
        return previous;
      }
      case PBM_SETPOS: {
        const int previous = c.GetPos();
        c.SetPos(static_cast<int>(wParam));
        return previous;
      }
      case TBM_SETPOS:
        c.SetPos(static_cast<int>(lParam));
        return 0;
      case TBM_SETRANGEMAX:
        c.SetRangeMax(static_cast<int>(lParam));
        return 0;
      default:
        c.SetCheck(static_cast<int>(wParam));
        return 0;
    }
  });
}

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(*this, saveAndValidate);
  try {
    DoDataExchange(dx);
  } catch (const DataExchangeFailed&) {
    return false;
  }
  return true;
}

UINT Dialog::SetTimer(UINT id, std::uint32_t periodMs) {
  if (!view_) return 0;
  if (periodMs == 0) periodMs = 10;
  if (timers_.count(id)) view_->StopTimer(id);
  timers_[id] = periodMs;
  view_->StartTimer(id, periodMs);
  return id;
}

bool Dialog::KillTimer(UINT id) {
  if (timers_.erase(id) == 0) return false;
  if (view_) view_->StopTimer(id);
  return true;
}

bool Dialog::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return queue_.PostMessage(message, wParam, lParam);
}

LRESULT Dialog::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return queue_.SendMessage(message, wParam, lParam);
}

LRESULT Dialog::RunOnWindowThread(std::function<LRESULT()> work) {
  if (queue_.OnWindowThread()) return work();
  auto keep = std::make_shared<std::function<LRESULT()>>(std::move(work));
  return queue_.SendMessage(kRunOnWindowThread, 0, 0, keep);
}

LRESULT Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowProc(message, wParam, lParam);
}

int Dialog::MessageBox(const std::string& text, const std::string& caption,
                       platform::MessageIcon icon, platform::MessageButtons buttons, int defaultAnswer) {
  return platform::ShowMessageBox(
      {text, caption.empty() ? ApplicationName() : caption, icon, buttons, defaultAnswer});
}

std::optional<ControlColours> Dialog::OnCtlColor(int) { return std::nullopt; }

void EndModalDialogs(int result, const Dialog* except) {
  const std::vector<Dialog*> open = OpenModalDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (*it != except && !(*it)->HasEnded()) (*it)->EndDialog(result);
  }
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(resources::IDOK);
}

void Dialog::OnCancel() { EndDialog(resources::IDCANCEL); }

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (table_.Dispatch(message, wParam, lParam, result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

void Dialog::PressButton(int button, int command) {
  if (button != 0) {
    user::Click(*this, button);
  } else {
    Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(command), BN_CLICKED), 0);
  }
}

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog() ? 1 : 0;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      if (LOWORD(wParam) == resources::IDOK) OnOK();
      if (LOWORD(wParam) == resources::IDCANCEL) OnCancel();
      return 0;
    case WM_CLOSE:
      Dispatch(WM_COMMAND, MAKEWPARAM(resources::IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) PressButton(GetDefaultButton(), resources::IDOK);
      if (wParam == VK_ESCAPE) PressButton(HasItem(resources::IDCANCEL) ? resources::IDCANCEL : 0, resources::IDCANCEL);
      return 0;
    case WM_SYSCOMMAND:
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
          Dispatch(WM_CLOSE);
          break;
        case SC_MINIMIZE:
        case SC_RESTORE:
          minimized_ = (static_cast<UINT>(wParam) & 0xFFF0) == SC_MINIMIZE;
          if (view_) view_->SetMinimized(minimized_);
          break;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace ui
