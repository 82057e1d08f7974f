// The dialog framework's window: a dialog built from a template, with its controls reached by
// id, its message table, its message queue (posted and sent messages from any thread), its
// timers, its menus and its message boxes. Dialog classes derive from it and override
// OnInitDialog, DoDataExchange, OnOK and OnCancel, and add handlers to Messages().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "resources/dialog_template.h"
#include "ui/control.h"
#include "ui/menu.h"
#include "ui/message_queue.h"
#include "ui/message_table.h"
#include "ui/renderer.h"

namespace ui {

class DataExchange;

// Colours of a control's text and background (0xRRGGBB), as a window chooses them.
struct ControlColours {
  std::uint32_t text = 0x000000;
  std::uint32_t background = 0xFFFFFF;
};

class Dialog : private ControlNotifier {
 public:
  // `owner` is disabled while this dialog runs modally (the application's main window when
  // none is given).
  explicit Dialog(int templateId, Dialog* owner = nullptr);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int TemplateId() const { return templateId_; }
  // The owner given at construction, or nullptr.
  Dialog* GetOwner() const { return owner_; }
  const resources::DialogTemplate* Template() const { return template_; }

  // Modal: opens the window, runs until EndDialog, closes it; returns EndDialog's result, or -1
  // when the window cannot open (unknown template, no renderer, already open). While the
  // application is ending, any dialog but its main window returns IDCANCEL without opening.
  int DoModal();
  // Modeless: opens the window (visible when the template says so); false when it cannot open.
  bool Create();
  // The two halves of DoModal, for a renderer that drives the modal loop itself.
  bool OpenModal();
  int CloseModal();
  // Sends WM_DESTROY and closes the window.
  void DestroyWindow();
  // Ends a modal dialog with `result`; hides a modeless one.
  void EndDialog(int result);

  bool IsWindow() const { return view_ != nullptr; }
  bool IsModal() const { return modal_; }
  bool HasEnded() const { return ended_; }
  int Result() const { return result_; }
  // False while a modal dialog it owns is open: the user cannot reach it then.
  bool AcceptsInput() const { return IsWindow() && modalChildren_ == 0; }

  // Any thread.
  void ShowWindow(bool visible);
  bool IsWindowVisible() const { return visible_; }
  bool IsIconic() const { return minimized_; }
  void SetWindowText(std::string caption);
  const std::string& GetWindowText() const { return caption_; }
  void SetIcon(std::shared_ptr<const resources::Bitmap> icon);
  std::shared_ptr<const resources::Bitmap> GetIcon() const { return icon_; }

  // Controls by id. Item throws std::out_of_range for an id the window does not have.
  Control& Item(int id);
  const Control& Item(int id) const;
  bool HasItem(int id) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  std::string GetDlgItemText(int id) const { return Item(id).GetText(); }
  void SetDlgItemText(int id, std::string text) { Item(id).SetText(std::move(text)); }
  void CheckDlgButton(int id, int state) { Item(id).SetCheck(state); }
  int IsDlgButtonChecked(int id) const { return Item(id).GetCheck(); }
  // Checks `id` and clears the other radio buttons of its group.
  void CheckRadioButton(int id);
  // The radio buttons of the group that `id` belongs to, in template order.
  std::vector<Control*> RadioGroup(int id);
  void EnableItem(int id, bool enabled) { Item(id).Enable(enabled); }
  void GotoDlgCtrl(int id);
  int GetFocusId() const { return focusId_; }
  // The push button that the Enter key presses; 0 for none.
  int GetDefaultButton() const;
  // Any thread: shows a bitmap in a picture control (as STM_SETIMAGE does), on the window's
  // thread, and returns once it is shown.
  void SetDlgItemBitmap(int id, std::shared_ptr<const resources::Bitmap> bitmap);
  // Any thread, without waiting for the window's thread: paints a picture, stretched over the
  // picture control, with texts on it. The renderer shows it on its own thread. Nothing
  // happens when the window is closed or has no such control.
  void SetDlgItemPicture(int id, std::shared_ptr<const resources::Bitmap> picture,
                         std::vector<PictureText> texts = {});
  // Any thread: a control message with plain integer parameters (PBM_SETRANGE, PBM_SETPOS,
  // TBM_SETPOS, TBM_SETRANGEMAX, BM_SETCHECK), carried out on the window's thread. Throws
  // std::invalid_argument for any other message.
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam);

  // Data exchange between controls and members; false (dialog stays open) when a value is refused.
  bool UpdateData(bool saveAndValidate = true);

  // Menus: the menu bar from the template (nullptr without one) and the system menu.
  Menu* GetMenu() { return menu_.get(); }
  Menu& GetSystemMenu() { return systemMenu_; }

  // Window timers: WM_TIMER with the id every `periodMs` (0 means 10 ms). SetTimer returns the id,
  // or 0 when the window is not open; an existing timer of that id is restarted.
  UINT SetTimer(UINT id, std::uint32_t periodMs);
  bool KillTimer(UINT id);
  bool HasTimer(UINT id) const { return timers_.count(id) != 0; }

  // Messages. Any thread; SendMessage blocks until the window's thread has handled it.
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Any thread: runs `work` on the window's thread and returns its result.
  LRESULT RunOnWindowThread(std::function<LRESULT()> work);
  MessageQueue& Queue() { return queue_; }
  // Window's thread: hands a message to the window procedure.
  LRESULT Dispatch(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // A message box owned by this window; the caption defaults to the application's name, the
  // default button (0) to the first.
  int MessageBox(const std::string& text, const std::string& caption = {},
                 platform::MessageIcon icon = platform::MessageIcon::None,
                 platform::MessageButtons buttons = platform::MessageButtons::Ok, int defaultAnswer = 0);

  // The colours of a control (id), or of the window's background (id 0); none keeps the
  // toolkit's own.
  virtual std::optional<ControlColours> OnCtlColor(int id);

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  virtual void OnOK();
  virtual void OnCancel();
  // The table first, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The framework's default handling: WM_INITDIALOG, IDOK and IDCANCEL, Enter presses the
  // default button and Esc the Cancel button (WM_KEYDOWN), WM_CLOSE becomes IDCANCEL, system
  // commands close, minimise and restore.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  MessageTable& Messages() { return table_; }

 private:
  bool Open(bool modal);
  void Close();
  void BuildControls();
  void BuildMenus();
  // A click on `button` as the user makes it, or without one (0) the command `command`.
  void PressButton(int button, int command);
  Dialog* Owner() const;
  void ControlChanged(const Control& control, ControlChange change) override;
  void MenuChanged();

  const int templateId_;
  Dialog* const owner_;
  const resources::DialogTemplate* template_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<int, Control*> byId_;
  std::unique_ptr<Menu> menu_;
  Menu systemMenu_;
  MessageTable table_;
  MessageQueue queue_;
  std::map<UINT, std::uint32_t> timers_;
  std::string caption_;
  std::shared_ptr<const resources::Bitmap> icon_;

  // Guards view_ against a picture handed over from another thread while the window closes.
  mutable std::recursive_mutex viewMutex_;
  std::unique_ptr<WindowView> view_;
  Dialog* modalOwner_ = nullptr;
  int modalChildren_ = 0;
  bool modal_ = false;
  bool ended_ = false;
  bool visible_ = false;
  bool minimized_ = false;
  int result_ = 0;
  int focusId_ = 0;
};

// Window's thread: ends every open modal dialog but `except` with `result`, the innermost first.
void EndModalDialogs(int result, const Dialog* except);

}  // namespace ui
