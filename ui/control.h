// One control of a window, reached by its id: the state a dialog reads and writes (text, check,
// enabled, trackbar, list rows, combo entries, address, picture). Renderers show this state and
// feed the user's input back through ui/user_input.h. Everything but the picture belongs to the
// window's thread; a picture may be handed over from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resources/bitmap.h"
#include "resources/dialog_template.h"

namespace ui {

using resources::ControlKind;

enum class ControlChange {
  Text, Check, Enabled, Visible, Trackbar, Progress, Columns, Rows, Selection, Items, Address,
  Picture, Limit, Focus,
};

class Control;

// Told of every change, so a renderer can show it.
class ControlNotifier {
 public:
  virtual ~ControlNotifier() = default;
  virtual void ControlChanged(const Control& control, ControlChange change) = 0;
};

enum class ColumnAlign { Left, Right, Center };

struct ListColumn {
  std::string heading;
  ColumnAlign align = ColumnAlign::Left;
  int width = 0;  // pixels
};

// Text written over a picture, in picture pixels from its top left corner.
struct PictureText {
  std::string text;
  int x = 0;
  int y = 0;
  std::uint32_t rgb = 0xFFFFFF;
  int pointSize = 10;
};

// What a picture control shows: a bitmap at its own size from the top left corner, or a picture
// painted over the whole control (stretched) with texts on it.
struct PictureContent {
  std::shared_ptr<const resources::Bitmap> image;
  bool stretch = false;
  std::vector<PictureText> texts;
};

// List view extended styles.
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020;

// Check states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

class Control {
 public:
  Control(const resources::ControlTemplate& t, ControlNotifier& notifier);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int Id() const { return id_; }
  ControlKind Kind() const { return kind_; }
  const resources::Rect& Rect() const { return rect_; }
  bool HasStyle(std::uint32_t flag) const { return (style_ & flag) != 0; }

  // Every kind. The text of a combo box is its edit field.
  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  bool IsEnabled() const { return enabled_; }
  void Enable(bool enabled);
  bool IsVisible() const { return visible_; }
  void Show(bool visible);

  // Check boxes and radio buttons.
  int GetCheck() const;
  void SetCheck(int state);

  // Edit boxes: the most characters the user may type; 0 for no limit. Text set by code is
  // not cut.
  void SetLimitText(int characters);
  int GetLimitText() const;

  // Trackbars and progress bars. The range starts as 0 to 100; the position stays inside it.
  void SetRange(int min, int max);
  void SetRangeMax(int max);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int pos);
  int GetPos() const;
  // Trackbars: the step of the arrow keys and of a click beside the thumb.
  void SetLineSize(int size);
  int GetLineSize() const;
  void SetPageSize(int size);
  int GetPageSize() const;

  // List views (report view).
  int InsertColumn(int index, std::string heading, ColumnAlign align, int width);
  const std::vector<ListColumn>& Columns() const;
  void SetExtendedStyle(std::uint32_t flags);
  std::uint32_t GetExtendedStyle() const;
  // Inserts a row at `row` (at the end when beyond it); returns its index.
  int InsertItem(int row, std::string text);
  bool SetItemText(int row, int column, std::string text);
  std::string GetItemText(int row, int column) const;
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const;
  bool SetItemSelected(int row, bool selected);
  bool IsItemSelected(int row) const;
  // The first selected row after `after` (-1: from the start); -1 when there is none.
  int GetNextSelected(int after = -1) const;

  // Combo boxes: entries (kept sorted with style::kSorted) and the edit field.
  int AddString(std::string text);
  int GetCount() const;
  std::string GetLBText(int index) const;
  // Selects an entry and shows it in the edit field; -1 clears the selection. Returns the
  // index, or -1 when it does not exist.
  int SetCurSel(int index);
  int GetCurSel() const;
  void ResetContent();

  // IP address controls: four fields, each blank or the number typed into it, of at most three
  // digits; a field above 255 is the data exchange's to refuse (DDX_IPAddress).
  using AddressFields = std::array<std::optional<int>, 4>;
  static constexpr int kMaxAddressField = 255;
  void SetAddress(std::uint32_t address);  // first field in the most significant byte
  // Fills `address` (blank fields count as 0) and returns the number of fields that are not
  // blank. Meant for fields of 0..255: a larger one spills into the field before it.
  int GetAddress(std::uint32_t& address) const;
  void ClearAddress();
  const AddressFields& GetAddressFields() const;
  void SetAddressFields(const AddressFields& fields);

  // Picture controls; safe from any thread.
  void SetBitmap(std::shared_ptr<const resources::Bitmap> bitmap);
  void SetPicture(std::shared_ptr<const resources::Bitmap> picture, std::vector<PictureText> texts = {});
  PictureContent GetPicture() const;

 private:
  void Require(ControlKind kind) const;
  void RequireRanged() const;
  void Changed(ControlChange change);

  const int id_;
  const ControlKind kind_;
  const resources::Rect rect_;
  const std::uint32_t style_;
  ControlNotifier& notifier_;

  std::string text_;
  bool enabled_;
  bool visible_;
  int check_ = BST_UNCHECKED;
  int limit_ = 0;
  int min_ = 0, max_ = 100, pos_ = 0, line_ = 1, page_ = 20;
  std::vector<ListColumn> columns_;
  std::uint32_t extendedStyle_ = 0;
  struct Row {
    std::vector<std::string> cells;
    bool selected = false;
  };
  std::vector<Row> rows_;
  std::vector<std::string> entries_;
  int curSel_ = -1;
  AddressFields address_{};

  mutable std::mutex pictureMutex_;
  PictureContent picture_;
};

}  // namespace ui
