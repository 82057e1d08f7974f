#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

void TraceLine(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fputs(buffer, stderr);
}

}  // namespace platform
