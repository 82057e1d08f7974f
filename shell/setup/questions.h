// Questions asked in the terminal, each answered by one line. Each returns nullopt once the
// input has ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/setup/terminal.h"

// The answer that empties a text whose current value Enter would keep.
inline constexpr const char* kEmptyAnswer = "-";

// A text: Enter keeps `current` (shown in brackets), kEmptyAnswer empties it.
std::optional<std::string> AskText(Terminal& terminal, const std::string& prompt, const std::string& current);
// A secret, not shown while typed: Enter keeps `current` (nothing of it is shown).
std::optional<std::string> AskSecret(Terminal& terminal, const std::string& prompt, const std::string& current);
// Yes or no (y or n, any letter case); Enter takes `current` when there is one. Anything else
// asks again.
std::optional<bool> AskYesNo(Terminal& terminal, const std::string& prompt, std::optional<bool> current);
// One of `choices`, by its text (any letter case) or its number from 1; Enter keeps `current`
// (an index, -1 for none). Anything else asks again.
std::optional<int> AskChoice(Terminal& terminal, const std::string& prompt,
                             const std::vector<std::string>& choices, int current);
