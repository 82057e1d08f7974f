// The trace routine: printf-style lines on standard error in debug builds; in release builds a
// trace compiles to nothing (its arguments are still checked, never evaluated). Never pass a
// password or any other secret to it.
#pragma once

namespace platform {
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

#ifdef NDEBUG
#define TRACE(...)                                           \
  do {                                                       \
    if constexpr (false) ::platform::TraceLine(__VA_ARGS__); \
  } while (0)
#else
#define TRACE(...) ::platform::TraceLine(__VA_ARGS__)
#endif
