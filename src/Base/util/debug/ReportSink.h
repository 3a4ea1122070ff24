#pragma once
// Where every report of the engine goes: one sink (ReportText) that receives
// each whole report with the stream it is meant for. By default it writes the
// text unchanged to that stream; a tool may install its own to collect the
// reports instead. Check reports (ReportAssert) leave the same way, and so do
// the texts of the layers below the engine once the program's entry joins
// them to it (compat/report/Report.h).
#include <atomic>
#include <cstddef>
#include <set>
#include <string>

#include "Base/util/debug/ReportAssert.h"

// Reports the first time this line is reached in the process, never again.
#define REPORT_ONCE(...)                                            \
  do {                                                              \
    static std::atomic_flag reportedOnce_ = ATOMIC_FLAG_INIT;       \
    if (!reportedOnce_.test_and_set()) REPORT(__VA_ARGS__);         \
  } while (0)

// The stream a report is meant for: the error stream, or the standard output
// where the scripts' own prints go (a script's error is read among them).
enum class ReportStream { kError, kOutput };

// Receives each whole report (its line feed included). It may be called from
// any thread.
using ReportSink = void (*)(ReportStream stream, const char* text, std::size_t length);

// Installs sink (null: the default, which writes to the stream) and returns
// the one installed before.
ReportSink SetReportSink(ReportSink sink);

// Sends a finished text through the sink.
void ReportText(ReportStream stream, const char* text, std::size_t length);

// Formats a report, exactly as printf would, and sends it to the error
// stream (ReportError) or the standard output (ReportOutput). The format
// carries its own line feed.
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Remembers what was reported, so that each thing is reported once:
// `if (m_once.First(path)) ReportError(...)`. At most `limit` keys are kept;
// past that it starts afresh, so a flood of new names cannot grow it without
// bound. Not for use from several threads at once.
class ReportOnce {
 public:
  explicit ReportOnce(std::size_t limit = static_cast<std::size_t>(-1)) : m_limit(limit) {}
  // True the first time key is seen.
  bool First(const std::string& key) {
    if (m_seen.size() >= m_limit) m_seen.clear();
    return m_seen.insert(key).second;
  }
  // Everything may be reported again.
  void Forget() { m_seen.clear(); }

 private:
  std::set<std::string> m_seen;
  std::size_t m_limit;
};
