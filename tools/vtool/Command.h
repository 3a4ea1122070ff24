#pragma once
// vtool commands register themselves by name; main() dispatches on argv[1].
#include <functional>
#include <string>
#include <vector>

namespace vtool {

using Args = std::vector<std::string>;  // the words after the command name
using Handler = std::function<int(const Args&)>;

struct Command {
  std::string name;
  std::string usage;  // one line shown by `vtool help`
  Handler run;
};

std::vector<Command>& Commands();

// Place one `static vtool::Register r{...};` in each cmd_*.cpp.
struct Register {
  Register(std::string name, std::string usage, Handler run) {
    Commands().push_back({std::move(name), std::move(usage), std::move(run)});
  }
};

// Small helpers for argument parsing: value of "--flag VALUE", or fallback.
std::string Option(const Args& args, const std::string& flag, const std::string& fallback);
bool HasFlag(const Args& args, const std::string& flag);

}  // namespace vtool
