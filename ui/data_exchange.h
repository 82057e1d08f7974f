// Data exchange between a dialog's controls and its members, with validation. When saving,
// a refused value shows the framework's standard message box, moves the focus to the control
// and stops the exchange: UpdateData returns false and the dialog stays open.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

class Control;
class Dialog;

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate);

  bool SaveAndValidate() const { return save_; }
  Dialog& GetDialog() { return dialog_; }
  // Remembers the control that the following validation is about.
  void PrepareControl(int id);
  int PreparedControl() const { return lastControl_; }
  // Moves the focus to the prepared control and stops the exchange.
  [[noreturn]] void Fail();

 private:
  Dialog& dialog_;
  const bool save_;
  int lastControl_ = 0;
};

// Thrown by Fail, caught by UpdateData.
struct DataExchangeFailed {};

// The framework's standard validation texts.
extern const char* const kPromptInteger;         // "Please enter an integer."
extern const char* const kPromptIntegerRange;    // "Please enter an integer between %1 and %2."
extern const char* const kPromptMaxCharacters;   // "Please enter no more than %1 characters."
// "%1 is not a valid entry. Please specify a value between 0 and 255."
extern const char* const kPromptAddressField;

void DDX_Control(DataExchange& dx, int id, Control*& control);
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Check(DataExchange& dx, int id, int& value);
// The index of the checked button in the group that starts at `firstId`; -1 for none.
void DDX_Radio(DataExchange& dx, int firstId, int& value);
void DDX_Slider(DataExchange& dx, int id, int& value);
// The text of a combo box's edit field (the selected entry or what was typed).
void DDX_CBString(DataExchange& dx, int id, std::string& value);
// Refuses a field above 255 (the first such), with kPromptAddressField.
void DDX_IPAddress(DataExchange& dx, int id, std::uint32_t& value);

void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max);
// Also limits what the user can type into the prepared edit box.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int maxChars);

// Parses an integer as the framework does: optional blanks, an optional sign, digits, optional
// blanks; false for anything else or a value outside the int range.
bool ParseInteger(const std::string& text, int& value);
// Characters of UTF-8 text.
int CharacterCount(const std::string& text);
// The first `count` characters of UTF-8 text (all of it when it is shorter).
std::string FirstCharacters(const std::string& text, int count);

}  // namespace ui
