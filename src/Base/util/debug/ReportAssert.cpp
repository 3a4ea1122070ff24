#include "Base/util/debug/ReportAssert.h"

#include <cstdarg>
#include <cstdio>

void ReportAssert(const char* expression, const char* file, int line, const char* format, ...) {
  (void)expression;
  char buffer[2048];
  int used = std::snprintf(buffer, sizeof(buffer), "%s(%d) : ", file ? file : "", line);
  if (used < 0) used = 0;
  if (used < static_cast<int>(sizeof(buffer))) {
    if (format) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(buffer + used, sizeof(buffer) - used, format, args);
      va_end(args);
    } else {
      std::snprintf(buffer + used, sizeof(buffer) - used, "%s", "No Error Message");
    }
  }
  std::fputs(buffer, stderr);
  std::fputs("\n", stderr);
}
