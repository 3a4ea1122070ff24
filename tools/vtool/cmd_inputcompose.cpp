// vtool input-compose SCRIPT OUT.input
// Writes the gamepad recording a pad script describes (see
// main/PadScript.h for the script), written whole or not at all. Exit
// status 0 when written, 1 when the script has a fault (reported with its
// line) or the file cannot be written, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Command.h"
#include "main/PadScript.h"

namespace {

bool WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  ok = ::fsync(fileno(out)) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

int Compose(const vtool::Args& args) {
  if (args.size() != 2) {
    std::fputs("usage: vtool input-compose SCRIPT OUT.input\n", stderr);
    return 2;
  }
  std::ifstream in(args[0]);
  if (!in) {
    std::fprintf(stderr, "vtool input-compose: cannot read %s\n", args[0].c_str());
    return 1;
  }
  PadScript::Script script;
  std::string error;
  if (!PadScript::Parse(in, script, error)) {
    std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  const std::vector<unsigned char> bytes = PadScript::Compose(script);
  if (!WriteWhole(args[1], bytes)) {
    std::fprintf(stderr, "vtool input-compose: cannot write %s\n", args[1].c_str());
    return 1;
  }
  std::printf("%s: level %d, %zu records\n", args[1].c_str(), script.level, (bytes.size() - 4) / 24);
  return 0;
}

vtool::Register reg{"input-compose", "input-compose SCRIPT OUT.input  write a pad recording from a pad script",
                    Compose};

}  // namespace
