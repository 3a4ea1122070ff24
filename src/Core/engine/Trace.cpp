/*
 * Builds each trace line whole in a string, then writes it with one fwrite and flushes at once, so
 * lines already written survive a later crash.
 */
#include "Core/engine/Trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {

using Clock = std::chrono::steady_clock;

// Taken while the program's static objects are built, before main.
const Clock::time_point g_processStart = Clock::now();

bool ReadEnabled() {
  const char* value = std::getenv("VANTOREL_TRACE");
  // Just the exact text "1" switches tracing on; "true" or "01" leaves it off.
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool TraceEnabled() {
  // The environment is read at the first call and the answer kept, so later changes have no
  // effect.
  static const bool enabled = ReadEnabled();
  return enabled;
}

void TraceLine(const char* kind, const std::string& detail) {
  if (!TraceEnabled()) return;
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_processStart).count();
  std::string line = "trace " + std::to_string(ms) + " " + kind;
  if (!detail.empty()) line += " " + detail;
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace Core
