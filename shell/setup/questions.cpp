#include "shell/setup/questions.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> Ask(Terminal& terminal, const std::string& prompt) {
  terminal.Write(prompt);
  return terminal.ReadLine();
}

// A terminal without line editing hands over the bytes of the arrow, Home and Delete keys as
// they are: escape sequences that no field of the dialogs could hold.
// Such a text is refused and asked for again: true when `text` holds one.
bool RefusedForControlCharacters(Terminal& terminal, const std::string& text) {
  if (std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  terminal.Write("The text holds control characters (an arrow or editing key?). Please type it again.\n");
  return true;
}

}  // namespace

std::optional<std::string> AskText(Terminal& terminal, const std::string& prompt, const std::string& current) {
  const std::string shown = current.empty() ? prompt + ": " : prompt + " [" + current + "]: ";
  for (;;) {
    const auto answer = Ask(terminal, shown);
    if (!answer) return std::nullopt;
    if (RefusedForControlCharacters(terminal, *answer)) continue;
    if (answer->empty()) return current;
    if (*answer == kEmptyAnswer) return std::string();
    return answer;
  }
}

std::optional<std::string> AskSecret(Terminal& terminal, const std::string& prompt, const std::string& current) {
  const std::string shown = current.empty() ? prompt + ": " : prompt + " (Enter keeps the current one): ";
  for (;;) {
    // Unseen while typed, so the user could not tell that an editing key went into it.
    const auto answer = terminal.ReadSecretLine(shown);
    if (!answer) return std::nullopt;
    if (RefusedForControlCharacters(terminal, *answer)) continue;
    if (answer->empty()) return current;
    return answer;
  }
}

std::optional<bool> AskYesNo(Terminal& terminal, const std::string& prompt, std::optional<bool> current) {
  const std::string shown =
      prompt + " (yes/no)" + (current ? (*current ? " [yes]" : " [no]") : std::string()) + ": ";
  for (;;) {
    const auto answer = Ask(terminal, shown);
    if (!answer) return std::nullopt;
    const std::string word = Lower(Trimmed(*answer));
    if (word.empty() && current) return current;
    if (word == "y" || word == "yes") return true;
    if (word == "n" || word == "no") return false;
    terminal.Write("Please answer yes or no.\n");
  }
}

std::optional<int> AskChoice(Terminal& terminal, const std::string& prompt,
                             const std::vector<std::string>& choices, int current) {
  std::string names;
  for (const std::string& choice : choices) names += (names.empty() ? "" : "/") + choice;
  const bool known = current >= 0 && current < static_cast<int>(choices.size());
  const std::string shown =
      prompt + " (" + names + ")" + (known ? " [" + choices[static_cast<std::size_t>(current)] + "]" : "") + ": ";
  for (;;) {
    const auto answer = Ask(terminal, shown);
    if (!answer) return std::nullopt;
    const std::string word = Lower(Trimmed(*answer));
    if (word.empty() && known) return current;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (word == Lower(choices[i]) || word == std::to_string(i + 1)) return static_cast<int>(i);
    }
    terminal.Write("Please answer " + names + ".\n");
  }
}
