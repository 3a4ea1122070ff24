/*
 * Formats each report into one string and passes it to the function in an atomic pointer, which
 * can be swapped while other threads report.
 */
#include "compat/report/Report.h"

#include <atomic>
#include <cstdio>

namespace compat {

namespace {

void ToErrorStream(const char* text, std::size_t length) { std::fwrite(text, 1, length, stderr); }

// Never null, so Report calls it unchecked.
std::atomic<ReportFunction> g_function{&ToErrorStream};

}  // namespace

void SetReportFunction(ReportFunction function) { g_function = function ? function : &ToErrorStream; }

std::string FormatText(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs this copy.
  va_copy(again, args);
  char buffer[512];
  const int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
  std::string text;
  // The terminator needs a byte too: 511 characters fit, 512 take the second pass.
  if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof(buffer)) {
    text.assign(buffer, static_cast<std::size_t>(needed));
  } else if (needed >= 0) {
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  return text;
}

void Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatText(format, args);
  va_end(args);
  g_function.load()(text.data(), text.size());
}

}  // namespace compat
