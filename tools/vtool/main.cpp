// vtool: load, save and dump levels, run frames without a window, and
// exercise each subsystem from a shell. `vtool help` lists the commands.
#include <algorithm>
#include <cstdio>

#include "Base/util/debug/ReportSink.h"
#include "Command.h"
#include "compat/report/Report.h"

namespace vtool {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

std::string Option(const Args& args, const std::string& flag, const std::string& fallback) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return fallback;
}

bool HasFlag(const Args& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

}  // namespace vtool

static int Help() {
  auto commands = vtool::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const vtool::Command& a, const vtool::Command& b) { return a.name < b.name; });
  std::printf("usage: vtool COMMAND [ARGS...]\n");
  for (const auto& c : commands) std::printf("  %s\n", c.usage.c_str());
  return 0;
}

int main(int argc, char** argv) {
  // The stand-in layers' reports join the engine's (which a command may collect).
  compat::SetReportFunction([](const char* text, size_t length) { ReportText(ReportStream::kError, text, length); });
  if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") return Help();
  std::string name = argv[1];
  vtool::Args args(argv + 2, argv + argc);
  for (const auto& c : vtool::Commands())
    if (c.name == name) return c.run(args);
  std::fprintf(stderr, "vtool: unknown command '%s' (try 'vtool help')\n", name.c_str());
  return 2;
}
