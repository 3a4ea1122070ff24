// The level, space and object files. The object reader is driven by tokens
// so that hand-edited files cannot shift it: "}" ends an object, the
// object's member names fill its members, and registered component kinds
// make components.
//
// The one rule: writing back what was read loses nothing. An entry that
// cannot be made here (a kind without a creator in this program, a second
// block of one kind, an entry nobody knows) is kept on its object as the
// text it was and written back in its place; a space that could not keep
// something (an object it had no room for) is not written at all.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "compat/files/ContentFile.h"

using Core::GameComponent;
using Core::GameObject;

namespace {

// What the space writer hands its hooks: full object blocks (the compact
// archetype form is never written).
struct SpaceWriteOptions {
  bool m_fullBlocks = true;
};

bool IsOpen(const File* file) { return file && file->m_file; }

long Tell(File* file) { return std::ftell(file->m_file); }

void SeekTo(File* file, long position) {
  if (position >= 0) std::fseek(file->m_file, position, SEEK_SET);
}

// White space as the C locale's isspace sees it.
inline bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The serializer's token rule (a run of non-blank characters, the blank
// after it left in the stream), read without a call per character check.
bool ReadToken(File* file, std::string& token) {
  token.clear();
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c == EOF) return false;
  while (c != EOF && !IsBlank(c)) {
    token.push_back(static_cast<char>(c));
    c = getc_unlocked(f);
  }
  if (c != EOF) std::ungetc(c, f);
  return true;
}

// The next token; a token opening a quoted text that it does not close is
// read on to the closing quote, so braces inside texts are never counted.
bool NextToken(File* file, std::string& token) {
  if (!ReadToken(file, token)) return false;
  if (token[0] == '"' && (token.size() == 1 || token.back() != '"')) {
    int c = std::fgetc(file->m_file);
    while (c != EOF && c != '"') c = std::fgetc(file->m_file);
  }
  return true;
}

// The next token, left in the stream: its characters are pushed back (the
// blanks before it carry no meaning and are not). glibc keeps any number of
// pushed-back characters, so this costs no seek.
bool PushBack(File* file, const std::string& token) {
  for (auto it = token.rbegin(); it != token.rend(); ++it)
    if (std::ungetc(static_cast<unsigned char>(*it), file->m_file) == EOF) {
      REPORT("The data file could not be read back after a look-ahead.");
      return false;
    }
  return true;
}

bool PeekToken(File* file, std::string& token) {
  return ReadToken(file, token) && PushBack(file, token);
}

// Passes over the rest of a block whose "{" has been read.
void SkipOpenBlock(File* file) {
  std::string token;
  int depth = 1;
  while (depth > 0 && NextToken(file, token)) {
    if (token == "{")
      ++depth;
    else if (token == "}")
      --depth;
  }
}

// Passes over a block when one follows.
void SkipBlockIfAny(File* file) {
  std::string token;
  if (PeekToken(file, token) && token == "{") {
    NextToken(file, token);
    SkipOpenBlock(file);
  }
}

// Reads a member's value when the file holds one: a value starts with its
// type's name. Anything else is left for the caller's token loop.
void ReadMemberValue(File* file, const Member& member, void* owner) {
  if (!member.m_type) return;
  std::string token;
  if (!PeekToken(file, token) || token != member.m_type->GetName()) return;
  member.m_type->Deserialize(file,
                             Variable(member.m_type, static_cast<char*>(owner) + member.m_offset));
}

// Reads the block after a component's type token into the component.
void ReadComponentBody(File* file, GameComponent* component, const TypeInfo* info) {
  if (info->GetDeserialize()) {
    // A reader hook reads the block from its type name on: hand it back.
    std::ungetc(' ', file->m_file);
    PushBack(file, info->GetName());
    info->Deserialize(file, Variable(info, component));
    return;
  }
  std::string token;
  if (!PeekToken(file, token) || token != "{") return;  // no block: defaults stay
  NextToken(file, token);
  while (NextToken(file, token)) {
    if (token == "}") return;
    if (token == "{") {
      SkipOpenBlock(file);
      continue;
    }
    if (const Member* member = info->GetMember(token.c_str()))
      ReadMemberValue(file, *member, component);
  }
}

// Whether the next token starts on a later line (or nothing follows): the
// blanks before it are passed over, the line end is left in the stream.
bool LineEndsNext(File* file) {
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c == ' ' || c == '\t') c = getc_unlocked(f);
  if (c == EOF) return true;
  std::ungetc(c, f);
  return c == '\n' || c == '\r';
}

// Passes over the blanks before the next token; its position.
long SkipBlanks(File* file) {
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c != EOF) std::ungetc(c, f);
  return Tell(file);
}

// Reads on over an entry of an object block whose first token, found at
// start, has just been read, and returns the entry's text as it stands in
// the file: the token, the rest of its line, and the block that opens on
// that line or begins the next one, when one does. A "}" on the entry's
// line closes the object and is left in the stream; otherwise the stream
// is left right after the entry.
std::string TakeEntry(File* file, const std::string& token, long start) {
  long end = Tell(file);
  bool block = token == "{";
  std::string next;
  while (!block && !LineEndsNext(file)) {
    const long before = Tell(file);
    if (!NextToken(file, next)) break;
    if (next == "}") {
      SeekTo(file, before);
      break;
    }
    end = Tell(file);
    block = next == "{";
  }
  if (!block) {
    const long lineEnd = Tell(file);
    block = NextToken(file, next) && next == "{";
    if (!block) SeekTo(file, lineEnd);
  }
  if (block) {
    SkipOpenBlock(file);
    end = Tell(file);
  }
  std::string text(static_cast<size_t>(end > start ? end - start : 0), '\0');
  SeekTo(file, start);
  text.resize(std::fread(&text[0], 1, text.size(), file->m_file));
  SeekTo(file, end);
  return text;
}

// Creates a component of the kind in the space and reads its block; null
// (the stream still right after the kind's name) when none can be made.
GameComponent* ReadComponent(File* file, GameSpace* space, int kind) {
  const std::string& kindName = EComponentEnum().GetName(kind);
  const TypeInfo* info = g_pFactory ? g_pFactory->GetTypeInfo(kind) : nullptr;
  if (!info) info = TypeRegistry::Instance().GetType(kindName.c_str());
  Core::ComponentCreator* creator = g_pFactory ? g_pFactory->GetCreator(kind) : nullptr;
  if (!creator || !info) {
    REPORT("No %s component can be made here; its block is kept as read.", kindName.c_str());
    return nullptr;
  }
  GameComponent* component = space->CreateComponent(kind);
  if (!component) {
    REPORT("Failed to create a %s component; its block is kept as read.", kindName.c_str());
    return nullptr;
  }
  ReadComponentBody(file, component, info);
  return component;
}

// The component kind a token names, or -1. Kinds whose class has no record
// or no creator here (script components) are still recognised, so that
// their blocks are kept whole.
int ComponentKindOf(const std::string& token) {
  if (!EComponentEnum().Has(token.c_str())) return -1;
  const int kind = EComponentEnum().GetValue(token.c_str());
  return kind >= 0 && kind < Core::kComponentKinds ? kind : -1;
}

void ReadObjectBody(File* file, GameObject* object) {
  GameSpace* space = object->m_space;
  const TypeInfo* objectInfo = GET_TYPE(GameObject);
  // The kind of the last component made: kept entries are written back
  // after it.
  int after = -1;
  std::string token;
  for (;;) {
    const long start = SkipBlanks(file);
    if (!NextToken(file, token)) {
      REPORT("The file ends inside the block of object \"%s\".", object->name.c_str());
      return;
    }
    if (token == "}") return;
    if (token != "{") {
      if (const Member* member = objectInfo->GetMember(token.c_str())) {
        ReadMemberValue(file, *member, object);
        continue;
      }
    }
    const int kind = token == "{" ? -1 : ComponentKindOf(token);
    if (kind < 0 || !space) {
      if (token != "{")
        REPORT("Unknown entry \"%.64s\" in the block of object \"%s\" is kept as read.", token.c_str(),
               object->name.c_str());
    } else if (kind != static_cast<int>(EComponent::LuaProxy) && object->GetComponent(kind)) {
      // Attaching would replace the first block's component.
      REPORT("A second %s block in object \"%s\" is kept as read.", token.c_str(), object->name.c_str());
    } else if (GameComponent* component = ReadComponent(file, space, kind)) {
      object->AddComponent(component);
      after = kind;
      continue;
    }
    object->m_kept.push_back(GameObject::KeptEntry{after, TakeEntry(file, token, start)});
  }
}

// Writes the object's kept entries that stood after the component of that
// kind (-1: before the first component).
void WriteKeptEntries(File* file, const GameObject* object, int after, int level) {
  Serializer& s = Serializer::Instance();
  for (const GameObject::KeptEntry& entry : object->m_kept) {
    if (entry.m_after != after) continue;
    s.Indent(file, level);
    // Byte for byte, whatever the text holds.
    std::fwrite(entry.m_text.data(), 1, entry.m_text.size(), file->m_file);
    file->Write("\n");
  }
}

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

// Removes every live space of the engine now (scripts told, objects
// destroyed, names freed).
void RemoveAllSpaces() {
  if (!g_pEngine) return;
  g_pEngine->DestroyAllGameSpaces();
  g_pEngine->RemoveQueuedSpaces();
}

}  // namespace

// ---------------------------------------------------------------- object hooks

void SerializeGameObject(File* file, Variable value) {
  auto* object = static_cast<GameObject*>(value.GetData());
  if (!IsOpen(file) || !object) return;
  Serializer& s = Serializer::Instance();
  const int level = s.m_depth;
  s.Indent(file, level);
  file->Write("GameObject\n");
  s.Indent(file, level);
  file->Write("{\n");
  s.m_depth = level + 1;
  for (const Member& member : GET_TYPE(GameObject)->GetMembers()) {
    s.Indent(file, level + 1);
    file->Write("%s ", member.m_name);
    member.m_type->Serialize(
        file, Variable(member.m_type, reinterpret_cast<char*>(object) + member.m_offset));
  }
  s.SetUserData(object->m_space);
  WriteKeptEntries(file, object, -1, level + 1);
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    GameComponent* component = object->GetComponent(kind);
    const TypeInfo* info = g_pFactory ? g_pFactory->GetTypeInfo(kind) : nullptr;
    if (!info && component) info = component->m_typeInfo;
    if (component && info && kind != static_cast<int>(EComponent::LuaComponent)) {
      s.m_depth = level + 1;
      s.Indent(file, level + 1);
      info->Serialize(file, Variable(info, component));
    }
    s.m_depth = level + 1;
    WriteKeptEntries(file, object, kind, level + 1);
  }
  s.SetUserData(nullptr);
  s.m_depth = level;
  s.Indent(file, level);
  file->Write("}\n");
}

void DeserializeGameObject(File* file, Variable value) {
  auto* object = static_cast<GameObject*>(value.GetData());
  if (!IsOpen(file) || !object) return;
  std::string token;
  bool opened = false;
  if (NextToken(file, token)) {
    if (token != "GameObject")
      ReportAssert("var.GetTypeInfo( ) != info", __FILE__, __LINE__, "Invalid type found");
    if (token == "{") {
      opened = true;
    } else if (PeekToken(file, token) && token == "{") {
      NextToken(file, token);
      opened = true;
    }
  }
  if (opened) ReadObjectBody(file, object);
  object->Initialize();
}

// ---------------------------------------------------------------- space hooks

void SerializeGameSpace(File* file, Variable value) {
  auto* space = static_cast<GameSpace*>(value.GetData());
  if (!IsOpen(file) || !space) return;
  Serializer& s = Serializer::Instance();
  file->Write("%s\n", space->GetName().c_str());
  for (int i = 0; i < space->GetObjectCount(); ++i) {
    s.m_depth = 0;
    SerializeGameObject(file, Variable(space->GetObjectAt(i)));
  }
}

void DeserializeGameSpace(File* file, Variable value) {
  auto* space = static_cast<GameSpace*>(value.GetData());
  if (!IsOpen(file) || !space) return;
  for (;;) {
    const long position = Tell(file);
    const std::string token = file->ReadUntilAny(" \n\r:");
    const bool atEnd = std::feof(file->m_file) != 0;
    if (token == "GameObject") {
      SeekTo(file, position);
      GameObject* object = space->CreateEmptyObject();
      if (!object) {
        std::string skipped;
        NextToken(file, skipped);
        SkipBlockIfAny(file);
        space->NoteBlockNotRead("GameObject");
        continue;
      }
      const Handle handle = object->m_handle;
      DeserializeGameObject(file, Variable(object));
      object = space->GetGameObject(handle);
      // The first object naming an archetype that is not cached defines it.
      if (object && !object->archetype.empty() && g_pFactory &&
          !g_pFactory->HasArchetype(object->archetype)) {
        if (Factory::IsPlainName(object->archetype))
          g_pFactory->GetArchetypes()[object->archetype].UpdateFrom(object);
        else
          REPORT("Invalid archetype name: %s", object->archetype.c_str());
      }
      continue;
    }
    if (atEnd) break;
  }
}

// ---------------------------------------------------------------- factory

GameComponent* Factory::CreateComponentFromFile(File* file, GameSpace* space) {
  if (!IsOpen(file) || !space) return nullptr;
  std::string token;
  if (!NextToken(file, token)) return nullptr;
  const int kind = ComponentKindOf(token);
  if (kind < 0) return nullptr;
  return ReadComponent(file, space, kind);
}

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
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& line = names[i];
    if (i >= static_cast<size_t>(kMaxLevelSpaces)) {
      m_levelEntries.push_back(LevelEntry{line, -1});
      continue;
    }
    GameSpace* space = nullptr;
    if (IsPlainName(line))
      space = LoadSpaceFile(std::string(kSpaceFolder) + line + ".space");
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
  SafeFile::RemoveStale(FolderOfData(kSpaceFolder));
  SafeFile::RemoveStale(FolderOfData(kLevelFolder));
  std::vector<std::string> kept;
  const std::vector<std::string> lines = LevelLines(spaces, kept);
  // Every file is written and synced beside its target first; the targets
  // are replaced together, and only when all of them were written.
  std::vector<std::unique_ptr<SafeFile>> files;
  for (GameSpace* space : spaces) {
    files.push_back(std::make_unique<SafeFile>(std::string(kSpaceFolder) + space->GetName() +
                                               ".space"));
    if (!WriteSpace(*files.back(), space)) {
      ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                   files.back()->Path().c_str());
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
                 path.c_str());
    return false;
  }
  std::vector<SafeFile*> all;
  for (auto& file : files) all.push_back(file.get());
  std::string failed;
  if (!SafeFile::InstallAll(all, &failed)) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__,
                 "Failed to save a level? %s (no file of the level was changed)", failed.c_str());
    return false;
  }
  for (GameSpace* space : spaces) space->SetFileName(space->GetName());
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
  return LoadSpaceFile(std::string(kSpaceFolder) + name + ".space");
}

GameSpace* Factory::LoadSpaceFile(const std::string& path) {
  std::string text;
  std::string why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kTextCap, text, &why) || text.empty()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid level: %s (%s)", path.c_str(),
                 why.empty() ? "empty" : why.c_str());
    return nullptr;
  }
  GameSpace* space = LoadSpaceFromText(path, text);
  if (space) space->SetFileName(GetFileStem(path));
  return space;
}

GameSpace* Factory::LoadSpaceFromText(const std::string& label, std::string& text) {
  File file;
  if (!OpenInMemory(file, text)) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid level: %s", label.c_str());
    return nullptr;
  }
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
  SafeFile::RemoveStale(FolderOfData(kSpaceFolder));
  SafeFile out(std::string(kSpaceFolder) + name + ".space");
  if (!WriteSpace(out, space) || !out.Install()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Failed to save a level? %s",
                 out.Path().c_str());
    return false;
  }
  space->SetFileName(name);
  return true;
}

void Factory::RemoveStaleSaveFiles() {
  for (const char* folder : {kLevelFolder, kSpaceFolder, kArchetypeFolder})
    SafeFile::RemoveStale(FolderOfData(folder));
}
