#pragma once
// A line-per-event trace on stderr for tests and tools, inert unless the
// environment sets VANTOREL_TRACE=1: "trace MS KIND ...", MS the whole
// milliseconds since the process started. The rule: a trace line is written
// in one call, so lines of several threads never interleave; call
// TraceEnabled() first when building the line costs anything.
#include <string>

namespace Core {

bool TraceEnabled();
// Writes "trace MS KIND DETAIL" (or "trace MS KIND" for an empty detail).
void TraceLine(const char* kind, const std::string& detail);

}  // namespace Core
