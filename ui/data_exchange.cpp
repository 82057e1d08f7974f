#include "ui/data_exchange.h"

#include <cctype>
#include <climits>

#include "ui/application.h"
#include "ui/dialog.h"

namespace ui {

const char* const kPromptInteger = "Please enter an integer.";
const char* const kPromptIntegerRange = "Please enter an integer between %1 and %2.";
const char* const kPromptMaxCharacters = "Please enter no more than %1 characters.";
const char* const kPromptAddressField = "%1 is not a valid entry. Please specify a value between 0 and 255.";

namespace {

// Replaces %1, %2, ... with the arguments.
std::string Format(const char* prompt, std::initializer_list<std::string> args) {
  std::string out;
  for (const char* p = prompt; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' &&
        static_cast<std::size_t>(p[1] - '1') < args.size()) {
      out += *(args.begin() + (p[1] - '1'));
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

[[noreturn]] void Refuse(DataExchange& dx, const std::string& text) {
  AfxMessageBox(text);
  dx.Fail();
}

}  // namespace

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate)
    : dialog_(dialog), save_(saveAndValidate) {}

void DataExchange::PrepareControl(int id) { lastControl_ = id; }

void DataExchange::Fail() {
  if (lastControl_ != 0 && dialog_.HasItem(lastControl_)) dialog_.GotoDlgCtrl(lastControl_);
  throw DataExchangeFailed{};
}

bool ParseInteger(const std::string& text, int& value) {
  std::size_t i = 0;
  auto blank = [&] { return i < text.size() && std::isspace(static_cast<unsigned char>(text[i])); };
  while (blank()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
    ++digits;
  }
  while (blank()) ++i;
  if (digits == 0 || i != text.size()) return false;
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

int CharacterCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string FirstCharacters(const std::string& text, int count) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
      return text.substr(0, i);
    }
  }
  return text;
}

void DDX_Control(DataExchange& dx, int id, Control*& control) {
  control = &dx.GetDialog().Item(id);
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
  dx.PrepareControl(id);
  Control& c = dx.GetDialog().Item(id);
  if (dx.SaveAndValidate()) {
    value = c.GetText();
  } else {
    c.SetText(value);
  }
}

void DDX_Text(DataExchange& dx, int id, int& value) {
  dx.PrepareControl(id);
  Control& c = dx.GetDialog().Item(id);
  if (!dx.SaveAndValidate()) {
    c.SetText(std::to_string(value));
    return;
  }
  int parsed = 0;
  if (!ParseInteger(c.GetText(), parsed)) Refuse(dx, kPromptInteger);
  value = parsed;
}

void DDX_Check(DataExchange& dx, int id, int& value) {
  dx.PrepareControl(id);
  Control& c = dx.GetDialog().Item(id);
  if (dx.SaveAndValidate()) {
    value = c.GetCheck();
  } else {
    c.SetCheck(value);
  }
}

void DDX_Radio(DataExchange& dx, int firstId, int& value) {
  dx.PrepareControl(firstId);
  const std::vector<Control*> group = dx.GetDialog().RadioGroup(firstId);
  if (dx.SaveAndValidate()) {
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck() == BST_CHECKED) value = static_cast<int>(i);
    }
  } else {
    for (std::size_t i = 0; i < group.size(); ++i) {
      group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void DDX_Slider(DataExchange& dx, int id, int& value) {
  dx.PrepareControl(id);
  Control& c = dx.GetDialog().Item(id);
  if (dx.SaveAndValidate()) {
    value = c.GetPos();
  } else {
    c.SetPos(value);
  }
}

void DDX_CBString(DataExchange& dx, int id, std::string& value) {
  DDX_Text(dx, id, value);
}

void DDX_IPAddress(DataExchange& dx, int id, std::uint32_t& value) {
  dx.PrepareControl(id);
  Control& c = dx.GetDialog().Item(id);
  if (!dx.SaveAndValidate()) {
    c.SetAddress(value);
    return;
  }
  for (const auto& field : c.GetAddressFields()) {
    if (field && *field > Control::kMaxAddressField) Refuse(dx, Format(kPromptAddressField, {std::to_string(*field)}));
  }
  c.GetAddress(value);
}

void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max) {
  if (!dx.SaveAndValidate() || (value >= min && value <= max)) return;
  Refuse(dx, Format(kPromptIntegerRange, {std::to_string(min), std::to_string(max)}));
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, int maxChars) {
  if (!dx.SaveAndValidate()) {
    Dialog& dialog = dx.GetDialog();
    const int id = dx.PreparedControl();
    if (dialog.HasItem(id) && dialog.Item(id).Kind() == ControlKind::Edit) {
      dialog.Item(id).SetLimitText(maxChars);
    }
    return;
  }
  if (CharacterCount(value) > maxChars) {
    Refuse(dx, Format(kPromptMaxCharacters, {std::to_string(maxChars)}));
  }
}

}  // namespace ui
