#include "shell/setup/dialog_forms.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/router_dlg.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/dialogs/web_viewer_dlg.h"
#include "shell/setup/questions.h"
#include "ui/user_input.h"

namespace {

using resources::ControlKind;
using resources::IDCANCEL;
using resources::IDOK;

struct Question {
  enum class Kind { Text, Check, Choice };
  Kind kind;
  int id;                        // the control; for a choice the first radio button of its group
  const char* prompt = nullptr;  // nullptr: the label before the control in the template
  int onlyWithText = 0;          // asked only while this edit box holds text (0: always)
};

struct Form {
  int templateId;
  std::vector<Question> questions;
  // Asked before OK; "no" ends the dialog as Cancel.
  const char* confirm = nullptr;
};

using Kind = Question::Kind;

std::vector<Question> AccessQuestions() {
  std::vector<Question> q = {{Kind::Choice, resources::IDC_ROUTER_NO},
                             {Kind::Text, resources::IDC_LOCATION}};
  for (int row = 0; row < resources::kAccessRows; ++row) {
    const int id = resources::IDC_PHONE_ID[row];
    q.push_back({Kind::Text, id});
    q.push_back({Kind::Text, resources::IDC_USER_NAME[row], nullptr, id});
    q.push_back({Kind::Check, resources::IDC_PHONE_ACCESS[row], "Phone access", id});
    q.push_back({Kind::Check, resources::IDC_PC_ACCESS[row], "PC access", id});
  }
  return q;
}

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {resources::IDD_SERVER_PASSWORD,
       {{Kind::Text, resources::IDC_SERVER_PASSWORD}, {Kind::Text, resources::IDC_VERIFY_PASSWORD}}},
      {resources::IDD_ACCESS_SETTINGS, AccessQuestions()},
      {resources::IDD_IPCAM_EDIT,
       {{Kind::Text, resources::IDC_IPCAM_SERVER},
        {Kind::Text, resources::IDC_IPCAM_PORT},
        {Kind::Text, resources::IDC_IPCAM_LOGIN},
        {Kind::Text, resources::IDC_IPCAM_PASSWORD},
        {Kind::Text, resources::IDC_IPCAM_LOGIN_URL},
        {Kind::Text, resources::IDC_IPCAM_IMAGE_URL}},
       "Keep this camera"},
      {resources::IDD_RECORDING_SETTINGS,
       {{Kind::Text, resources::IDC_FRAMES_PER_MINUTE},
        {Kind::Text, resources::IDC_RECORDING_FOLDER},
        {Kind::Check, resources::IDC_RECORD_ON_START}}},
      {resources::IDD_WEB_VIEWER,
       {{Kind::Check, resources::IDC_WEB_ENABLED},
        {Kind::Text, resources::IDC_WEB_PORT},
        {Kind::Text, resources::IDC_WEB_CERTIFICATE_FILE},
        {Kind::Text, resources::IDC_WEB_KEY_FILE},
        {Kind::Check, resources::IDC_WEB_OWN_CERTIFICATE}}},
  };
  return forms;
}

const Form* FormOf(int templateId) {
  for (const Form& form : Forms()) {
    if (form.templateId == templateId) return &form;
  }
  return nullptr;
}

// A label as a question: no blanks around it and no colon at its end.
std::string AsPrompt(std::string label) {
  while (!label.empty() && (std::isspace(static_cast<unsigned char>(label.back())) || label.back() == ':')) {
    label.pop_back();
  }
  const std::size_t first = label.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : label.substr(first);
}

// The text that names a control: the nearest label or group box before it in the template,
// or, for a check box, its own text.
std::string LabelOf(const ui::Dialog& dialog, int id) {
  std::string label;
  for (const auto& c : dialog.Template()->controls) {
    if (c.id == id) return c.kind == ControlKind::CheckBox ? c.text : label;
    if (c.kind == ControlKind::Static || c.kind == ControlKind::GroupBox) label = c.text;
  }
  return label;
}

std::string PromptOf(const ui::Dialog& dialog, const Question& q) {
  return AsPrompt(q.prompt ? q.prompt : LabelOf(dialog, q.id));
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The caption, then the dialog's texts that are not the questions' own labels (and not the
// numbers on a trackbar's scale). A text the dialog sets (a static control with an id) is shown
// as the dialog shows it now.
void ShowDialog(const ui::Dialog& dialog, const std::vector<Question>& questions, Terminal& terminal) {
  terminal.Write("\n== " + dialog.GetWindowText() + " ==\n");
  std::vector<std::string> prompts;
  for (const Question& q : questions) prompts.push_back(PromptOf(dialog, q));
  for (const auto& c : dialog.Template()->controls) {
    if (c.kind != ControlKind::Static || IsNumber(c.text)) continue;
    const std::string text = c.id == resources::kUnnamedControl ? c.text : dialog.GetDlgItemText(c.id);
    bool isPrompt = false;
    for (const std::string& prompt : prompts) isPrompt = isPrompt || AsPrompt(text) == prompt;
    if (!isPrompt && !text.empty()) terminal.Write(text + "\n");
  }
}

// Whether the user could answer the question now: its control can be reached, and the edit box
// it goes with holds text.
bool Askable(const ui::Dialog& dialog, const Question& q) {
  const ui::Control& control = dialog.Item(q.id);
  if (!control.IsEnabled() || !control.IsVisible()) return false;
  return q.onlyWithText == 0 || !dialog.GetDlgItemText(q.onlyWithText).empty();
}

// Asks one question and sets its control from the answer; false once the input has ended.
bool AskQuestion(ui::Dialog& dialog, const Question& q, Terminal& terminal) {
  if (!Askable(dialog, q)) return true;
  ui::Control& control = dialog.Item(q.id);
  const std::string prompt = PromptOf(dialog, q);
  switch (q.kind) {
    case Kind::Text: {
      // Set as it stands, past any typing limit of the box, so that the dialog's own check
      // is the one that refuses it.
      const bool secret = control.HasStyle(resources::style::kPassword);
      const auto answer = secret ? AskSecret(terminal, prompt, control.GetText())
                                 : AskText(terminal, prompt, control.GetText());
      if (!answer) return false;
      control.SetText(*answer);
      return true;
    }
    case Kind::Check: {
      const bool checked = control.GetCheck() == ui::BST_CHECKED;
      const auto answer = AskYesNo(terminal, prompt, checked);
      if (!answer) return false;
      if (*answer != checked) ui::user::Click(dialog, q.id);
      return true;
    }
    case Kind::Choice: {
      const std::vector<ui::Control*> group = dialog.RadioGroup(q.id);
      std::vector<std::string> names;
      int current = -1;
      for (std::size_t i = 0; i < group.size(); ++i) {
        names.push_back(group[i]->GetText());
        if (group[i]->GetCheck() == ui::BST_CHECKED) current = static_cast<int>(i);
      }
      const auto answer = AskChoice(terminal, prompt, names, current);
      if (!answer) return false;
      ui::user::Click(dialog, group[static_cast<std::size_t>(*answer)]->Id());
      return true;
    }
  }
  return true;
}

void PlayForm(ui::Dialog& dialog, const Form& form, Terminal& terminal) {
  ShowDialog(dialog, form.questions, terminal);
  std::size_t from = 0;
  while (!dialog.HasEnded()) {
    for (std::size_t i = from; i < form.questions.size(); ++i) {
      if (!AskQuestion(dialog, form.questions[i], terminal)) return;
    }
    if (form.confirm) {
      const auto keep = AskYesNo(terminal, form.confirm, true);
      if (!keep) return;
      if (!*keep) {
        ui::user::Click(dialog, IDCANCEL);
        return;
      }
    }
    dialog.GotoDlgCtrl(IDOK);
    ui::user::Click(dialog, IDOK);
    if (terminal.Ended()) return;
    // Asked again from the control the refusal pointed at, or from the start when that one
    // cannot be answered now (a disabled box: an earlier answer enables it).
    from = 0;
    for (std::size_t i = 0; i < form.questions.size(); ++i) {
      if (form.questions[i].id == dialog.GetFocusId() && Askable(dialog, form.questions[i])) from = i;
    }
  }
}

// The list of network cameras: its rows, then what to do with them, until the user is done.
void PlayCameraList(ui::Dialog& dialog, Terminal& terminal) {
  ShowDialog(dialog, {}, terminal);
  ui::Control& list = dialog.Item(resources::IDC_IPCAM_LIST);
  while (!dialog.HasEnded()) {
    if (list.GetItemCount() == 0) terminal.Write("No IP camera is configured.\n");
    for (int row = 0; row < list.GetItemCount(); ++row) {
      std::string line = "  " + std::to_string(row + 1) + ".";
      const auto& columns = list.Columns();
      for (std::size_t column = 1; column < columns.size(); ++column) {
        line += (column > 1 ? ", " : " ") + columns[column].heading + ": " +
                list.GetItemText(row, static_cast<int>(column));
      }
      terminal.Write(line + "\n");
    }
    terminal.Write("Add a camera (a), edit camera N (e N), delete camera N (d N), or Enter when done: ");
    const auto answer = terminal.ReadLine();
    if (!answer) return;
    if (answer->empty()) {
      ui::user::Click(dialog, IDOK);
      continue;
    }
    char action = 0;
    int number = 0;
    char rest = 0;
    const int read = std::sscanf(answer->c_str(), " %c %d %c", &action, &number, &rest);
    action = static_cast<char>(std::tolower(static_cast<unsigned char>(action)));
    if (read == 1 && action == 'a') {
      ui::user::Click(dialog, resources::IDC_IPCAM_ADD);
      continue;
    }
    const int row = number - 1;
    if (read == 2 && (action == 'e' || action == 'd') && row >= 0 && row < list.GetItemCount()) {
      for (int r = 0; r < list.GetItemCount(); ++r) list.SetItemSelected(r, false);
      ui::user::SelectRow(dialog, resources::IDC_IPCAM_LIST, row);
      ui::user::Click(dialog, action == 'e' ? resources::IDC_IPCAM_EDIT : resources::IDC_IPCAM_DELETE);
      continue;
    }
    terminal.Write("Please answer a, e N, d N (N a camera's number) or press Enter.\n");
  }
}

// A dialog the set-up has no questions for: its texts, then its only way out.
void PlayTexts(ui::Dialog& dialog, Terminal& terminal) {
  ShowDialog(dialog, {}, terminal);
  const bool onlyOk = !dialog.HasItem(IDCANCEL);
  if (onlyOk) terminal.Write("(Enter to go on) ");
  if (onlyOk && !terminal.ReadLine()) return;
  ui::user::Click(dialog, onlyOk ? IDOK : IDCANCEL);
}

}  // namespace

void PlayInTerminal(ui::Dialog& dialog, Terminal& terminal) {
  if (!terminal.Ended()) {
    if (dialog.TemplateId() == resources::IDD_IPCAMS_LIST) {
      PlayCameraList(dialog, terminal);
    } else if (const Form* form = FormOf(dialog.TemplateId())) {
      PlayForm(dialog, *form, terminal);
    } else {
      PlayTexts(dialog, terminal);
    }
  }
  if (!dialog.HasEnded()) dialog.EndDialog(IDCANCEL);
}
