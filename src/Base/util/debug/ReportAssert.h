#pragma once
// Non-fatal check reports: "file(line) : message" on the error stream, and
// the program goes on.

// The expression text is accepted and not printed. A null format prints
// "No Error Message".
void ReportAssert(const char* expression, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Reports when cond is false: REPORT_ASSERT(ptr != nullptr, "No %s found", name);
#define REPORT_ASSERT(cond, ...)                                      \
  do {                                                                \
    if (!(cond)) ::ReportAssert(#cond, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

// Reports unconditionally: REPORT("Invalid level: %s", name);
#define REPORT(...) ::ReportAssert("", __FILE__, __LINE__, __VA_ARGS__)
