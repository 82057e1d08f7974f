#include "ui/control.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ui {

namespace {

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static: return "static text";
    case ControlKind::Edit: return "edit box";
    case ControlKind::PushButton: return "push button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::RadioButton: return "radio button";
    case ControlKind::GroupBox: return "group box";
    case ControlKind::Frame: return "frame";
    case ControlKind::Picture: return "picture";
    case ControlKind::Trackbar: return "trackbar";
    case ControlKind::Progress: return "progress bar";
    case ControlKind::ListView: return "list view";
    case ControlKind::ComboBox: return "combo box";
    case ControlKind::IpAddress: return "IP address control";
  }
  return "control";
}

// Combo box order: as text, letter case ignored.
bool SortsBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

Control::Control(const resources::ControlTemplate& t, ControlNotifier& notifier)
    : id_(t.id),
      kind_(t.kind),
      rect_(t.rect),
      style_(t.style),
      notifier_(notifier),
      text_(t.text),
      enabled_((t.style & resources::style::kDisabled) == 0),
      visible_((t.style & resources::style::kHidden) == 0) {
  if (kind_ == ControlKind::Picture) {
    picture_.image = (t.style & resources::style::kIcon) ? resources::LoadIcon(t.image)
                                                         : resources::LoadBitmap(t.image);
  }
}

void Control::Require(ControlKind kind) const {
  if (kind_ != kind) {
    throw std::logic_error("control " + std::to_string(id_) + " is a " + KindName(kind_) +
                           ", not a " + KindName(kind));
  }
}

void Control::RequireRanged() const {
  if (kind_ != ControlKind::Trackbar && kind_ != ControlKind::Progress) {
    throw std::logic_error("control " + std::to_string(id_) + " is a " + KindName(kind_) +
                           ", not a trackbar or progress bar");
  }
}

void Control::Changed(ControlChange change) { notifier_.ControlChanged(*this, change); }

void Control::SetText(std::string text) {
  text_ = std::move(text);
  if (kind_ == ControlKind::ComboBox) curSel_ = -1;
  Changed(ControlChange::Text);
}

void Control::Enable(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(ControlChange::Enabled);
}

void Control::Show(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(ControlChange::Visible);
}

int Control::GetCheck() const {
  if (kind_ != ControlKind::RadioButton) Require(ControlKind::CheckBox);
  return check_;
}

void Control::SetCheck(int state) {
  if (kind_ != ControlKind::RadioButton) Require(ControlKind::CheckBox);
  check_ = state ? BST_CHECKED : BST_UNCHECKED;
  Changed(ControlChange::Check);
}

void Control::SetLimitText(int characters) {
  Require(ControlKind::Edit);
  limit_ = std::max(0, characters);
  Changed(ControlChange::Limit);
}

int Control::GetLimitText() const {
  Require(ControlKind::Edit);
  return limit_;
}

void Control::SetRange(int min, int max) {
  RequireRanged();
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  pos_ = std::clamp(pos_, min_, max_);
  Changed(kind_ == ControlKind::Trackbar ? ControlChange::Trackbar : ControlChange::Progress);
}

void Control::SetRangeMax(int max) { SetRange(std::min(min_, max), max); }
int Control::GetRangeMin() const {
  RequireRanged();
  return min_;
}
int Control::GetRangeMax() const {
  RequireRanged();
  return max_;
}

void Control::SetPos(int pos) {
  RequireRanged();
  pos_ = std::clamp(pos, min_, max_);
  Changed(kind_ == ControlKind::Trackbar ? ControlChange::Trackbar : ControlChange::Progress);
}

int Control::GetPos() const {
  RequireRanged();
  return pos_;
}

void Control::SetLineSize(int size) {
  Require(ControlKind::Trackbar);
  line_ = std::max(1, size);
  Changed(ControlChange::Trackbar);
}
int Control::GetLineSize() const {
  Require(ControlKind::Trackbar);
  return line_;
}
void Control::SetPageSize(int size) {
  Require(ControlKind::Trackbar);
  page_ = std::max(1, size);
  Changed(ControlChange::Trackbar);
}
int Control::GetPageSize() const {
  Require(ControlKind::Trackbar);
  return page_;
}

int Control::InsertColumn(int index, std::string heading, ColumnAlign align, int width) {
  Require(ControlKind::ListView);
  index = std::clamp(index, 0, static_cast<int>(columns_.size()));
  columns_.insert(columns_.begin() + index, ListColumn{std::move(heading), align, width});
  for (Row& row : rows_) {
    if (static_cast<int>(row.cells.size()) > index) row.cells.insert(row.cells.begin() + index, "");
  }
  Changed(ControlChange::Columns);
  return index;
}

const std::vector<ListColumn>& Control::Columns() const {
  Require(ControlKind::ListView);
  return columns_;
}

void Control::SetExtendedStyle(std::uint32_t flags) {
  Require(ControlKind::ListView);
  extendedStyle_ = flags;
  Changed(ControlChange::Columns);
}

std::uint32_t Control::GetExtendedStyle() const {
  Require(ControlKind::ListView);
  return extendedStyle_;
}

int Control::InsertItem(int row, std::string text) {
  Require(ControlKind::ListView);
  row = std::clamp(row, 0, static_cast<int>(rows_.size()));
  Row r;
  r.cells.push_back(std::move(text));
  rows_.insert(rows_.begin() + row, std::move(r));
  Changed(ControlChange::Rows);
  return row;
}

bool Control::SetItemText(int row, int column, std::string text) {
  Require(ControlKind::ListView);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return false;
  auto& cells = rows_[row].cells;
  if (static_cast<int>(cells.size()) <= column) cells.resize(column + 1);
  cells[column] = std::move(text);
  Changed(ControlChange::Rows);
  return true;
}

std::string Control::GetItemText(int row, int column) const {
  Require(ControlKind::ListView);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return {};
  const auto& cells = rows_[row].cells;
  return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}

bool Control::DeleteItem(int row) {
  Require(ControlKind::ListView);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  rows_.erase(rows_.begin() + row);
  Changed(ControlChange::Rows);
  return true;
}

void Control::DeleteAllItems() {
  Require(ControlKind::ListView);
  rows_.clear();
  Changed(ControlChange::Rows);
}

int Control::GetItemCount() const {
  Require(ControlKind::ListView);
  return static_cast<int>(rows_.size());
}

bool Control::SetItemSelected(int row, bool selected) {
  Require(ControlKind::ListView);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  if (selected && HasStyle(resources::style::kSingleSelection)) {
    for (Row& r : rows_) r.selected = false;
  }
  rows_[row].selected = selected;
  Changed(ControlChange::Selection);
  return true;
}

bool Control::IsItemSelected(int row) const {
  Require(ControlKind::ListView);
  return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].selected;
}

int Control::GetNextSelected(int after) const {
  Require(ControlKind::ListView);
  for (int row = std::max(0, after + 1); row < static_cast<int>(rows_.size()); ++row) {
    if (rows_[row].selected) return row;
  }
  return -1;
}

int Control::AddString(std::string text) {
  Require(ControlKind::ComboBox);
  auto at = entries_.end();
  if (HasStyle(resources::style::kSorted)) {
    at = std::upper_bound(entries_.begin(), entries_.end(), text, SortsBefore);
  }
  const int index = static_cast<int>(at - entries_.begin());
  entries_.insert(at, std::move(text));
  if (curSel_ >= index) ++curSel_;
  Changed(ControlChange::Items);
  return index;
}

int Control::GetCount() const {
  Require(ControlKind::ComboBox);
  return static_cast<int>(entries_.size());
}

std::string Control::GetLBText(int index) const {
  Require(ControlKind::ComboBox);
  if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
  return entries_[index];
}

int Control::SetCurSel(int index) {
  Require(ControlKind::ComboBox);
  if (index < -1 || index >= static_cast<int>(entries_.size())) return -1;
  curSel_ = index;
  text_ = index >= 0 ? entries_[index] : std::string();
  Changed(ControlChange::Selection);
  return index;
}

int Control::GetCurSel() const {
  Require(ControlKind::ComboBox);
  return curSel_;
}

void Control::ResetContent() {
  Require(ControlKind::ComboBox);
  entries_.clear();
  curSel_ = -1;
  text_.clear();
  Changed(ControlChange::Items);
}

void Control::SetAddress(std::uint32_t address) {
  Require(ControlKind::IpAddress);
  for (int i = 0; i < 4; ++i) address_[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
  Changed(ControlChange::Address);
}

int Control::GetAddress(std::uint32_t& address) const {
  Require(ControlKind::IpAddress);
  address = 0;
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    if (!address_[i]) continue;
    ++filled;
    address |= static_cast<std::uint32_t>(*address_[i]) << (24 - 8 * i);
  }
  return filled;
}

void Control::ClearAddress() {
  Require(ControlKind::IpAddress);
  address_ = {};
  Changed(ControlChange::Address);
}

const Control::AddressFields& Control::GetAddressFields() const {
  Require(ControlKind::IpAddress);
  return address_;
}

void Control::SetAddressFields(const AddressFields& fields) {
  Require(ControlKind::IpAddress);
  for (int i = 0; i < 4; ++i) {
    address_[i] = fields[i] ? std::optional<int>(std::clamp(*fields[i], 0, 999)) : std::nullopt;
  }
  Changed(ControlChange::Address);
}

void Control::SetBitmap(std::shared_ptr<const resources::Bitmap> bitmap) {
  Require(ControlKind::Picture);
  {
    std::lock_guard lock(pictureMutex_);
    picture_ = PictureContent{std::move(bitmap), false, {}};
  }
  Changed(ControlChange::Picture);
}

void Control::SetPicture(std::shared_ptr<const resources::Bitmap> picture,
                         std::vector<PictureText> texts) {
  Require(ControlKind::Picture);
  {
    std::lock_guard lock(pictureMutex_);
    picture_ = PictureContent{std::move(picture), true, std::move(texts)};
  }
  Changed(ControlChange::Picture);
}

PictureContent Control::GetPicture() const {
  Require(ControlKind::Picture);
  std::lock_guard lock(pictureMutex_);
  return picture_;
}

}  // namespace ui
