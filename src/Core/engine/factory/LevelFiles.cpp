// The level and space files. A level file lists its spaces; a space file
// holds the space's name and one object block per object (ObjectText.h).
//
// The one rule: writing back what was read loses nothing. A space that
// could not keep something (an object it had no room for) is not written at
// all, and a level keeps the names of the spaces it could not load.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/ObjectText.h"
#include "Core/engine/factory/MemoryFile.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/types/space/Space.h"
#include "compat/files/ContentFile.h"

namespace {

// What the space writer hands its hooks: full object blocks (the compact
// archetype form is never written).
struct SpaceWriteOptions {
  bool m_fullBlocks = true;
};

std::string StripCarriageReturn(std::string line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Writes the space file into the temporary of out and finishes it.
bool WriteSpace(SafeFile& out, GameSpace* space) {
  if (!out.Begin()) return false;
  static SpaceWriteOptions fullBlocks;
  Serializer::Scope scope;
  Serializer& s = Serializer::Instance();
  s.SetUserData(&fullBlocks);
  SerializeGameSpace(&out.Stream(), Variable(space));
  s.SetUserData(nullptr);
  return out.Finish();
}

// A space read without some of its blocks must not replace its file, which
// still holds them: one report naming what it lacks, and false.
bool MayReplaceFileOf(const GameSpace* space) {
  const std::map<std::string, int>& missing = space->BlocksNotRead();
  if (missing.empty()) return true;
  int count = 0;
  std::string types;
  for (const auto& entry : missing) {
    count += entry.second;
    types += (types.empty() ? "" : ", ") + entry.first;
  }
  REPORT("Space %s was read without %d block%s (%s); it is not saved, so nothing is lost",
         space->GetName().c_str(), count, count == 1 ? "" : "s", types.c_str());
  return false;
}

// A data folder without its final "/".
std::string FolderOfData(const char* folder) {
  std::string f = folder;
  while (!f.empty() && f.back() == '/') f.pop_back();
  return f;
}

// How a file is told apart from others: the same file by any spelling of
// its path below the working folder.
std::string FileKey(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// True when a file (or a link) stands at path. Folders and the like are no
// file a save could replace; the writer refuses them itself.
bool FileStandsAt(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Removes every live space of the engine now (scripts told, objects
// destroyed, names freed).
void RemoveAllSpaces() {
  if (!g_pEngine) return;
  g_pEngine->DestroyAllGameSpaces();
  g_pEngine->RemoveQueuedSpaces();
}

}  // namespace

std::vector<std::string> Factory::ParseLevelText(const std::string& text) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = StripCarriageReturn(text.substr(start, end - start));
    if (!line.empty()) names.push_back(std::move(line));
    start = end + 1;
  }
  return names;
}

void Factory::LoadLevel(const std::string& name, const SpaceCallback& callback) {
  if (!IsPlainName(name)) {
    REPORT("Invalid level name: %s", name.c_str());
    return;
  }
  // A save killed while it replaced its files is finished or rolled back
  // before anything is read: no program reads a mix of two versions, or
  // saves one over the files it came from.
  SafeFile::RemoveStale(FolderOfData(kLevelFolder));
  SafeFile::RemoveStale(FolderOfData(kSpaceFolder));
  const std::string path = std::string(kLevelFolder) + name + ".level";
  std::string text;
  std::string why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kTextCap, text, &why)) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to load the level. %s: %s",
                 path.c_str(), why.c_str());
    return;
  }
  RemoveAllSpaces();
  ++m_levelChanges;
  const std::vector<std::string> names = ParseLevelText(text);
  m_levelEntries.clear();
  m_levelEntries.reserve(names.size());
  m_levelFiles.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& line = names[i];
    if (i >= static_cast<size_t>(kMaxLevelSpaces)) {
      m_levelEntries.push_back(LevelEntry{line, -1});
      continue;
    }
    GameSpace* space = nullptr;
    if (IsPlainName(line))
      space = ReadSpaceFile(SpaceFilePath(line));
    else
      REPORT("Invalid space name in level %s: %s", name.c_str(), line.c_str());
    m_levelEntries.push_back(LevelEntry{line, space ? space->GUID() : -1});
    if (callback) callback(space);
  }
  if (names.size() > static_cast<size_t>(kMaxLevelSpaces))
    REPORT("Level %s lists %zu spaces; only the first %d are read (the others stay listed in the level).",
           name.c_str(), names.size(), kMaxLevelSpaces);
  if (g_pEngine) g_pEngine->SetCurrentLevelName(name);
}

bool Factory::NewLevel(const std::string& name) {
  if (!IsPlainName(name)) {
    REPORT("Invalid level name: %s", name.c_str());
    return false;
  }
  const std::string path = std::string(kLevelFolder) + LevelFileName(name);
  if (!PathExists(path)) {
    // Created only when absent: an existing level is never emptied.
    std::FILE* created = std::fopen(path.c_str(), "wx");
    if (!created || std::fclose(created) != 0) {
      ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                   path.c_str());
      return false;
    }
  } else if (std::error_code ec; !std::filesystem::is_regular_file(path, ec)) {
    // A folder or another non-file stands there: no level can live at it.
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                 path.c_str());
    return false;
  }
  // The spaces go only once the level's file exists.
  RemoveAllSpaces();
  ++m_levelChanges;
  m_levelEntries.clear();
  m_levelFiles.clear();
  if (g_pEngine) g_pEngine->SetCurrentLevelName(name);
  return true;
}

std::vector<std::string> Factory::LevelLines(const std::vector<GameSpace*>& spaces,
                                             std::vector<std::string>& kept) const {
  // Each name that was not loaded follows the nearest loaded space listed
  // before it that still exists (-1: the level's start).
  std::map<int, std::vector<std::string>> after;
  int anchor = -1;
  for (const LevelEntry& entry : m_levelEntries) {
    if (entry.m_spaceGuid < 0) {
      after[anchor].push_back(entry.m_name);
      kept.push_back(entry.m_name);
      continue;
    }
    for (GameSpace* space : spaces)
      if (space->GUID() == entry.m_spaceGuid) anchor = entry.m_spaceGuid;
  }
  std::vector<std::string> lines;
  auto keptAfter = [&](int guid) {
    auto it = after.find(guid);
    if (it != after.end()) lines.insert(lines.end(), it->second.begin(), it->second.end());
  };
  keptAfter(-1);
  for (GameSpace* space : spaces) {
    lines.push_back(space->GetName());
    keptAfter(space->GUID());
  }
  return lines;
}

bool Factory::SaveLevel(const std::string& name) {
  const std::string path = std::string(kLevelFolder) + LevelFileName(name);
  if (!IsPlainName(name)) {
    REPORT("Invalid level name: %s", name.c_str());
    return false;
  }
  if (!g_pEngine) return false;
  const std::vector<GameSpace*> spaces = g_pEngine->GetGameSpaces();
  std::set<std::string> names;
  for (GameSpace* space : spaces) {
    if (!IsPlainName(space->GetName()) || !names.insert(space->GetName()).second) {
      ReportAssert("names are unique", __FILE__, __LINE__,
                   "Failed to save a level? %s (space name \"%s\" is empty, unsafe or used twice)",
                   path.c_str(), space->GetName().c_str());
      return false;
    }
  }
  bool complete = true;
  for (GameSpace* space : spaces) complete = MayReplaceFileOf(space) && complete;
  if (!complete) return false;
  bool own = true;
  for (GameSpace* space : spaces) own = MayWriteSpaceTo(space, SpaceFilePath(space->GetName()), path) && own;
  if (!own) return false;
  // A protected file is left as it is, and so is the rest of the level.
  std::vector<std::string> targets;
  for (GameSpace* space : spaces) targets.push_back(SpaceFilePath(space->GetName()));
  targets.push_back(path);
  if (ReportReadOnly(targets)) return false;
  SafeFile::RemoveStale(FolderOfData(kSpaceFolder));
  SafeFile::RemoveStale(FolderOfData(kLevelFolder));
  std::vector<std::string> kept;
  const std::vector<std::string> lines = LevelLines(spaces, kept);
  // Every file is written and synced beside its target first; the targets
  // are replaced together, and only when all of them were written.
  std::vector<std::unique_ptr<SafeFile>> files;
  for (GameSpace* space : spaces) {
    files.push_back(std::make_unique<SafeFile>(SpaceFilePath(space->GetName())));
    if (!WriteSpace(*files.back(), space)) {
      ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                   files.back()->Described().c_str());
      return false;
    }
  }
  files.push_back(std::make_unique<SafeFile>(path));
  SafeFile& level = *files.back();
  bool ok = level.Begin();
  if (ok) {
    for (const std::string& line : lines) level.Stream().Write("%s\n", line.c_str());
    ok = level.Finish();
  }
  if (!ok) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                 level.Described().c_str());
    return false;
  }
  std::vector<SafeFile*> all;
  for (auto& file : files) all.push_back(file.get());
  std::string failed;
  if (!SafeFile::InstallAll(all, &failed)) {
    for (auto& file : files)
      if (file->Path() == failed) failed = file->Described();
    ReportAssert("!file.Validate()", __FILE__, __LINE__,
                 "Failed to save a level? %s (no file of the level was changed)", failed.c_str());
    return false;
  }
  for (GameSpace* space : spaces) {
    space->SetFileName(space->GetName());
    m_levelFiles[space->GUID()] = FileKey(SpaceFilePath(space->GetName()));
  }
  std::string notWritten;
  for (const std::string& name : kept) {
    if (names.count(name)) continue;  // a space of that name was written
    notWritten += (notWritten.empty() ? "" : ", ") + name;
  }
  if (!notWritten.empty())
    REPORT("Level %s saved without the spaces that could not be loaded (they stay listed, their files as they were): %s",
           path.c_str(), notWritten.c_str());
  return true;
}

GameSpace* Factory::LoadSpace(const std::string& name) {
  if (!IsPlainName(name)) {
    REPORT("Invalid space name: %s", name.c_str());
    return nullptr;
  }
  return LoadSpaceFile(SpaceFilePath(name));
}

std::string Factory::SpaceFilePath(const std::string& spaceName) {
  return std::string(kSpaceFolder) + spaceName + ".space";
}

bool Factory::IsLevelFile(const std::string& path) const {
  const std::string key = FileKey(path);
  for (const auto& entry : m_levelFiles)
    if (entry.second == key) return true;
  return false;
}

bool Factory::WouldReplaceUnreadFile(const std::string& spaceName) const {
  const std::string path = SpaceFilePath(spaceName);
  return FileStandsAt(path) && !IsLevelFile(path);
}

bool Factory::MayWriteSpaceTo(const GameSpace* space, const std::string& path,
                              const std::string& levelPath) const {
  if (!FileStandsAt(path) || IsLevelFile(path)) return true;
  const auto read = m_levelFiles.find(space->GUID());
  const std::string from = read == m_levelFiles.end() ? std::string("the space is new")
                                                      : "the space was read from " + read->second;
  REPORT("Failed to save a level? %s: space %s would replace %s, which this level did not read (%s); nothing "
         "is saved",
         levelPath.c_str(), space->GetName().c_str(), FileKey(path).c_str(), from.c_str());
  return false;
}

GameSpace* Factory::LoadSpaceFile(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  SafeFile::RemoveStale(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
  return ReadSpaceFile(path);
}

GameSpace* Factory::ReadSpaceFile(const std::string& path) {
  std::string text;
  std::string why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kTextCap, text, &why) || text.empty()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid level: %s (%s)", path.c_str(),
                 why.empty() ? "empty" : why.c_str());
    return nullptr;
  }
  GameSpace* space = LoadSpaceFromText(path, text);
  if (space) {
    space->SetFileName(GetFileStem(path));
    m_levelFiles[space->GUID()] = FileKey(path);
  }
  return space;
}

GameSpace* Factory::LoadSpaceFromText(const std::string& label, std::string& text) {
  File file;
  if (!OpenInMemory(file, text)) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid level: %s", label.c_str());
    return nullptr;
  }
  file.m_name = label;
  const std::string name = StripCarriageReturn(file.ReadUntil('\n'));
  if (!IsPlainName(name)) {
    REPORT("Invalid space name in %s: \"%.64s\"", label.c_str(), name.c_str());
    return nullptr;
  }
  if (!g_pEngine) return nullptr;
  if (g_pEngine->GetGameSpace(name.c_str())) {
    REPORT("A space named %s exists already; %s is not read.", name.c_str(), label.c_str());
    return nullptr;
  }
  GameSpace* space = g_pEngine->AddGameSpace(name.c_str());
  if (!space) return nullptr;
  // The scripts heard of the space and may have removed it already.
  const int guid = space->GUID();
  {
    Serializer::Scope scope;
    DeserializeGameSpace(&file, Variable(space));
  }
  file.Close();
  return GameSpace::FromGuid(guid);
}

bool Factory::SaveSpace(GameSpace* space, const std::string& name) {
  if (!space) return false;
  if (!IsPlainName(name)) {
    REPORT("Invalid space name: %s", name.c_str());
    return false;
  }
  if (!MayReplaceFileOf(space)) return false;
  const std::string path = SpaceFilePath(name);
  if (!MayWriteSpaceTo(space, path, path) || ReportReadOnly({path})) return false;
  SafeFile::RemoveStale(FolderOfData(kSpaceFolder));
  SafeFile out(path);
  if (!WriteSpace(out, space) || !out.Install()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                 out.Described().c_str());
    return false;
  }
  space->SetFileName(name);
  m_levelFiles[space->GUID()] = FileKey(path);
  return true;
}

void Factory::RemoveStaleSaveFiles() {
  for (const char* folder : {kLevelFolder, kSpaceFolder, kArchetypeFolder})
    SafeFile::RemoveStale(FolderOfData(folder));
}
