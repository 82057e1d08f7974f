// The benches' command lines: options "--name N", N a whole number of at least 1.
#pragma once

#include <charconv>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace bench {

struct NumberOption {
  std::string_view name;
  int* value;
};

// False on an option that is not listed, a missing value, or one that is not a whole number of
// at least 1. `flag` takes an option without a value, and says whether it knew it.
inline bool ParseNumberOptions(int argc, char** argv, std::initializer_list<NumberOption> options,
                               const std::function<bool(std::string_view)>& flag = {}) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (flag && flag(arg)) continue;
    int* target = nullptr;
    for (const NumberOption& option : options) {
      if (option.name == arg) target = option.value;
    }
    if (target == nullptr || i + 1 >= argc) return false;
    const char* value = argv[++i];
    const auto [end, ec] = std::from_chars(value, value + std::strlen(value), *target);
    if (ec != std::errc() || *end != '\0' || *target < 1) return false;
  }
  return true;
}

}  // namespace bench
