/*
 * Turns printf-style calls into finished texts and passes each to the one installed sink.
 * ReportError and ReportOutput format into a string of any length, while ReportAssert builds its
 * line in a fixed stack buffer and goes through ReportText.
 */
#include "Base/util/debug/ReportSink.h"

#include "compat/report/Report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void WriteToStream(ReportStream stream, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stream == ReportStream::kOutput ? stdout : stderr);
}

// Never null, since SetReportSink swaps null for the default, so callers invoke it unchecked.
// Atomic because a sink may be swapped while other threads report.
std::atomic<ReportSink> g_sink{&WriteToStream};

void ReportFormatted(ReportStream stream, const char* format, va_list args) {
  const std::string text = compat::FormatText(format, args);
  g_sink.load()(stream, text.data(), text.size());
}

}  // namespace

ReportSink SetReportSink(ReportSink sink) { return g_sink.exchange(sink ? sink : &WriteToStream); }

void ReportText(ReportStream stream, const char* text, std::size_t length) {
  g_sink.load()(stream, text, length);
}

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportFormatted(ReportStream::kError, format, args);
  va_end(args);
}

void ReportOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportFormatted(ReportStream::kOutput, format, args);
  va_end(args);
}

void ReportAssert(const char* expression, const char* file, int line, const char* format, ...) {
  (void)expression;
  // The text is cut to kLine - 1 characters; its line feed is kept.
  constexpr int kLine = 2048;
  char buffer[kLine + 1];
  int used = std::snprintf(buffer, kLine, "%s(%d) : ", file ? file : "", line);
  if (used < 0) used = 0;
  // snprintf returns the length it wanted, not what it wrote: a 3000-character path would make
  // kLine - used negative, a huge size once converted.
  if (used < kLine) {
    if (format) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(buffer + used, kLine - used, format, args);
      va_end(args);
    } else {
      std::snprintf(buffer + used, kLine - used, "%s", "No Error Message");
    }
  }
  std::size_t length = std::char_traits<char>::length(buffer);
  // Overwrites the terminator, at index 2047 at most, so the text goes on by length alone.
  buffer[length++] = '\n';
  ReportText(ReportStream::kError, buffer, length);
}
