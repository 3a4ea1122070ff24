// mklevels: writes the game's six arenas (levels/LevelN.level and
// spaces/LevelN.space) and the archetypes their objects name
// (archetypes/NAME.arche) below OUTDIR, from the arena descriptions in
// Arenas.cpp; or, with --tests, the tests' small arenas (TestArenas.cpp).
//
//   mklevels --out OUTDIR      (the game's: game/content/data)
//   mklevels --tests OUTDIR    (the tests': tests/data/match/data)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "LevelSource.h"

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mklevels: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tests = argc == 3 && std::strcmp(argv[1], "--tests") == 0;
  if (argc != 3 || (!tests && std::strcmp(argv[1], "--out") != 0)) {
    std::fprintf(stderr, "usage: mklevels --out OUTDIR | --tests OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[2];
  bool ok = true;
  if (tests) {
    for (const mklevels::Arena& arena : mklevels::BuildTestArenas())
      for (const mklevels::OutputFile& file : mklevels::WriteArena(arena)) ok = Write(out / file.path, file.text) && ok;
    return ok ? 0 : 1;
  }
  for (const mklevels::Arena& arena : mklevels::BuildArenas())
    for (const mklevels::OutputFile& file : mklevels::WriteArena(arena)) ok = Write(out / file.path, file.text) && ok;
  for (const mklevels::OutputFile& file : mklevels::WriteArchetypes()) ok = Write(out / file.path, file.text) && ok;
  return ok ? 0 : 1;
}
