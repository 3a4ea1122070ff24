#pragma once
// How the stand-in layers report: each report is one text (its line feed
// included) handed to one function. The layers include nothing of the engine,
// so the program's entry sets that function to pass the texts on to the
// engine's own report sink; until it does (tests, small tools), the texts go
// to the error stream unchanged.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace compat {

// May be called from any thread.
using ReportFunction = void (*)(const char* text, std::size_t length);

// Installs function (null: straight to the error stream).
void SetReportFunction(ReportFunction function);

// Formats exactly as vprintf would, into a string as long as the text needs;
// "" when the format cannot be used. args is left as va_start left it.
std::string FormatText(const char* format, va_list args);

// Formats a report exactly as printf would and hands it on.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace compat
