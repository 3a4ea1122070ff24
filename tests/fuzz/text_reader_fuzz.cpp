// Links: vt_physics vt_core vt_base
//
// The game's text readers on arbitrary bytes: space files, archetype files,
// level files and single typed values. The first byte picks the reader (its
// value modulo 4), the rest is the file:
//   0  a space file, read from memory as the factory reads one (into a
//      space kept from input to input)
//   1  an archetype file (one object block), read into a new object, which
//      then becomes a cached archetype and is instantiated
//   2  a level file, loaded by the factory from a scratch run folder whose
//      spaces "Arena" and "Props" it may name
//   3  a typed value: the second byte picks one of the registered types
//      below, the rest is its text block
// The physics component kinds are registered, so their blocks are read;
// every other kind is recognised and passed over.
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/ObjectText.h"
#include "Core/types/archetype/Archetype.h"
#include "Core/types/handle/HandleTable.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "physics/PhysicsSystem.h"

namespace {

namespace fs = std::filesystem;

const char* const kValueTypes[] = {
    "int",           "unsignedint",     "float",          "bool",           "constchar*",
    "std::string",   "std::vector<int>", "float2",        "float3",         "float4",
    "quaternion",    "Position",        "EGenerics",      "EComponent",     "Handle",
    "DynamicState",  "Box",             "Sphere",         "Capsule",        "Transform",
    "RigidBody",     "BoxCollider",     "SphereCollider", "CapsuleCollider", "GravityEffect",
    "ConstantEffect", "DragEffect",     "Archetype",
};
constexpr size_t kValueTypeCount = sizeof kValueTypes / sizeof kValueTypes[0];

const char* const kArenaSpace =
    "Arena\n"
    "GameObject\n{\n  name std::string \"Floor\"\n  archetype std::string \"Slab\"\n"
    "  Transform\n  {\n  }\n  RigidBody\n  {\n    m_State DynamicState 1\n  }\n"
    "  BoxCollider\n  {\n  }\n}\n";
const char* const kPropsSpace =
    "Props\n"
    "GameObject\n{\n  name std::string \"Ball\"\n  archetype std::string \"\"\n"
    "  SphereCollider\n  {\n  }\n}\n";

// A scratch run folder with content/data/{levels,spaces,archetypes}, removed
// when the process ends normally.
fs::path g_runFolder;

void RemoveRunFolder() {
  std::error_code ec;
  if (!g_runFolder.empty()) fs::remove_all(g_runFolder, ec);
}

void MakeRunFolder() {
  std::string pattern = (fs::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_runFolder = pattern;
  std::atexit(&RemoveRunFolder);
  const fs::path data = g_runFolder / "content" / "data";
  for (const char* folder : {"levels", "spaces", "archetypes"}) fs::create_directories(data / folder);
  std::ofstream(data / "spaces" / "Arena.space", std::ios::binary) << kArenaSpace;
  std::ofstream(data / "spaces" / "Props.space", std::ios::binary) << kPropsSpace;
}

// The engine (which is the factory) with the Transform and physics kinds
// registered; made once.
void StartEngine() {
  RegisterAllTypes();
  Engine* engine = new Engine();
  Core::RegisterTransformCreator(*engine);
  engine->AddSystem(new Physics::PhysicsSystem());
  MakeRunFolder();
}

// The space the space and archetype readers fill. A space is costly to make
// (its handle table and pools), so one is kept and emptied between inputs;
// it is made anew when an input left something in it or the level reader
// removed it.
GameSpace* g_scratch = nullptr;
int g_scratchGuid = -1;

bool IsLive(GameSpace* space, int guid) {
  const std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
  return std::find(spaces.begin(), spaces.end(), space) != spaces.end() && space->GUID() == guid;
}

GameSpace* Scratch() {
  if (!g_scratch || !IsLive(g_scratch, g_scratchGuid)) {
    g_scratch = g_pEngine->AddGameSpace("Fuzz");
    g_scratchGuid = g_scratch->GUID();
  }
  return g_scratch;
}

// Everything an input made goes before the next one.
void Reset() {
  const bool kept = g_scratch && IsLive(g_scratch, g_scratchGuid);
  const std::vector<GameSpace*> spaces = g_pEngine->GetGameSpaces();
  for (GameSpace* space : spaces)
    if (!kept || space != g_scratch) g_pEngine->RemoveGameSpace(space);
  if (kept) {
    g_scratch->Clear();
    g_scratch->DestroyDeadObjects();
    if (g_scratch->GetHandles().FreeCount() != HandleTable::kMaxEntries) {
      g_pEngine->RemoveGameSpace(g_scratch);
      g_scratch = nullptr;
    }
  }
  g_pEngine->RemoveQueuedSpaces();
  g_pFactory->GetArchetypes().clear();
  g_pEngine->SetCurrentLevelName("");
}

// A read stream over the text, as the factory reads every data file from an
// in-memory copy.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string& text) {
    if (!text.empty()) m_file = ::fmemopen(text.data(), text.size(), "r");
  }
};

std::string StripCarriageReturn(std::string line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ReadSpace(std::string& text) {
  MemoryFile file(text);
  if (!file.m_file) return;
  // The factory's checks on the name line; the objects go to the scratch
  // space instead of a new one.
  const std::string name = StripCarriageReturn(file.ReadUntil('\n'));
  if (!Factory::IsPlainName(name)) return;
  Serializer::Scope scope;
  DeserializeGameSpace(&file, Variable(Scratch()));
}

void ReadArchetype(std::string& text) {
  MemoryFile file(text);
  if (!file.m_file) return;
  GameSpace* space = Scratch();
  Core::GameObject* object = space->CreateEmptyObject();
  if (!object) return;
  const Handle handle = object->GetHandle();
  {
    Serializer::Scope scope;
    DeserializeGameObject(&file, Variable(object));
  }
  object = space->GetGameObject(handle);
  if (!object) return;
  Archetype archetype;
  archetype.UpdateFrom(object);
  archetype.Instantiate(space);
}

void ReadLevel(const std::string& text) {
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(g_runFolder.c_str()) != 0) std::abort();
  std::ofstream(fs::path("content/data/levels/Fuzz.level"), std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  g_pFactory->LoadLevel("Fuzz");
  if (::fchdir(home) != 0) std::abort();
  ::close(home);
}

void ReadValue(uint8_t selector, std::string& text) {
  const TypeInfo* type = TypeRegistry::Instance().GetType(kValueTypes[selector % kValueTypeCount]);
  if (!type || !type->New) return;
  void* value = type->New();
  if (type->IsPOD()) std::memset(value, 0, type->GetSize());
  {
    MemoryFile file(text);
    if (file.m_file) Variable(type, value).Deserialize(&file);
  }
  type->Delete(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    StartEngine();
    started = true;
  }
  if (size == 0) return 0;
  const uint8_t reader = data[0] % 4;
  if (reader == 3) {
    if (size < 2) return 0;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    ReadValue(data[1], text);
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (reader == 0) ReadSpace(text);
  if (reader == 1) ReadArchetype(text);
  if (reader == 2) ReadLevel(text);
  Reset();
  return 0;
}
