/*
 * Keeps the creators and type records by component kind, and turns archetype files into objects
 * and back. CreateObjectFromArchetype answers from the cache when it can; otherwise it reads the
 * file, builds an object from the text and caches the result for the next call. SetArchetype goes
 * the other way, from object to cache to file. Archetype names must pass IsPlainName before they
 * become part of a path.
 */
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/ObjectText.h"

#include <sys/stat.h>

#include <cstring>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/MemoryFile.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "compat/files/ContentFile.h"

// The object model's reflected types (registered with the others before the
// engine exists); defined with the types in CoreRegistration.cpp.
void RegisterCoreTypes();
VT_TYPE_MODULE(Core, 9, RegisterCoreTypes);

Factory* g_pFactory = nullptr;

// The final "/" is needed: file names are appended directly.
const char* const Factory::kLevelFolder = "content/data/levels/";
const char* const Factory::kSpaceFolder = "content/data/spaces/";
const char* const Factory::kArchetypeFolder = "content/data/archetypes/";

namespace {

const Archetype& EmptyArchetype() {
  // Static, so the reference GetArchetype returns for an unknown name stays valid.
  static const Archetype empty;
  return empty;
}

}  // namespace

Factory::Factory() {
  // The arrays have no initializers; without this loop, looking up an unregistered kind would
  // return garbage instead of null.
  for (int i = 0; i < Core::kComponentKinds; ++i) {
    m_creators[i] = nullptr;
    m_typeInfos[i] = nullptr;
  }
  g_pFactory = this;
}

Factory::~Factory() {
  // Another factory may have taken over the global since; its pointer is left alone.
  if (g_pFactory == this) g_pFactory = nullptr;
  m_archetypes.clear();
  m_registeredKinds.clear();
}

void Factory::RegisterComponentType(Core::ComponentCreator* creator, const TypeInfo* info) {
  if (!creator || creator->m_type < 0 || creator->m_type >= Core::kComponentKinds) {
    REPORT("A component creator of no valid kind cannot be registered.");
    return;
  }
  // The table stores the pointer alone, so the creator must outlive its use here.
  m_creators[creator->m_type] = creator;
  m_typeInfos[creator->m_type] = info;
  m_registeredKinds.push_back(creator->m_type);
}

const TypeInfo* Factory::GetTypeInfo(int kind) const {
  return kind >= 0 && kind < Core::kComponentKinds ? m_typeInfos[kind] : nullptr;
}

Core::ComponentCreator* Factory::GetCreator(int kind) const {
  return kind >= 0 && kind < Core::kComponentKinds ? m_creators[kind] : nullptr;
}

bool Factory::IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  // Refused anywhere in the name, so "a..b" fails too.
  if (name.find("..") != std::string::npos) return false;
  // Unsigned matters: where char is signed, the bytes of non-ASCII UTF-8 letters would be
  // negative, fall below 0x20 and be refused.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string Factory::LevelFileName(const std::string& name) {
  static const std::string ext = ".level";
  // Looks at the last dot only: "cave.level" is returned as it is, while "cave.v2" becomes
  // "cave.v2.level".
  const std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos && name.compare(dot, std::string::npos, ext) == 0) return name;
  return name + ext;
}

// ---------------------------------------------------------------- archetypes

const Archetype& Factory::GetArchetype(const std::string& name) const {
  auto it = m_archetypes.find(name);
  return it == m_archetypes.end() ? EmptyArchetype() : it->second;
}

bool Factory::HasArchetype(const std::string& name) const {
  return m_archetypes.find(name) != m_archetypes.end();
}

Core::GameObject* Factory::CreateObjectFromArchetype(GameSpace* space, const std::string& name) {
  if (!space) return nullptr;
  auto cached = m_archetypes.find(name);
  // The cache wins over the disk: an edited file is not noticed while its name has an entry.
  if (cached != m_archetypes.end()) return cached->second.Instantiate(space);

  if (!IsPlainName(name)) {
    REPORT("Invalid archetype name: %s", name.c_str());
    return nullptr;
  }
  const std::string path = std::string(kArchetypeFolder) + name + ".arche";
  std::string contents;  // outlives the stream over it
  std::string why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kTextCap, contents, &why)) {
    // No such archetype is an ordinary answer; anything standing at its
    // name (a dangling link included) is reported.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
      ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid file! %s: %s", path.c_str(),
                   why.c_str());
    return nullptr;
  }
  File file;
  if (!OpenInMemory(file, contents)) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid file! %s: empty", path.c_str());
    return nullptr;
  }
  file.m_name = path;
  Core::GameObject* object = space->CreateEmptyObject();
  if (!object) return nullptr;
  // Reading components into the space can run code that moves or removes the object, so it is
  // found again by handle afterwards; null means it is gone.
  const Handle handle = object->m_handle;
  {
    Serializer::Scope scope;
    DeserializeGameObject(&file, Variable(object));
  }
  file.Close();
  object = space->GetGameObject(handle);
  if (!object) return nullptr;
  // Drops the position stored in the file. This and the name are set before UpdateFrom, so the
  // cached copy is taken from the finished object.
  if (auto* transform = object->GetComponent<Core::Transform>(EComponent::Transform))
    transform->SetTranslation(float4(0.0f, 0.0f, 0.0f, 0.0f));
  object->archetype = name;
  if (!HasArchetype(name)) m_archetypes[name].UpdateFrom(object);
  return object;
}

void Factory::SetArchetype(Core::GameObject* object, const std::string& name) {
  if (!object) return;
  // The object's own archetype name takes precedence: with "orc" on the object and "elf" passed
  // in, "orc" is updated.
  if (object->archetype.empty()) object->archetype = name;
  if (!IsPlainName(object->archetype)) {
    REPORT("Invalid archetype name: %s", object->archetype.c_str());
    return;
  }
  // Creates the entry when the name is new. The cache is updated before the file is written.
  Archetype& archetype = m_archetypes[object->archetype];
  archetype.UpdateFrom(object);
  SaveArchetype(archetype);
}

bool Factory::SaveArchetype(const Archetype& archetype) {
  if (!IsPlainName(archetype.archetype)) {
    REPORT("Invalid archetype name: %s", archetype.archetype.c_str());
    return false;
  }
  const std::string path = std::string(kArchetypeFolder) + archetype.archetype + ".arche";
  if (ReportReadOnly({path})) return false;
  // Cuts the final "/" from the folder constant, giving "content/data/archetypes".
  SafeFile::RemoveStale(std::string(kArchetypeFolder, std::strlen(kArchetypeFolder) - 1));
  SafeFile out(path);
  if (!out.Begin()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid file!");
    return false;
  }
  {
    Serializer::Scope scope;
    SerializeArchetype(&out.Stream(), Variable(const_cast<Archetype*>(&archetype)));
  }
  // The archetype's file is replaced here, after the whole text has been written to the temporary;
  // an earlier return leaves the previous version in place.
  if (!out.Commit()) {
    ReportAssert("!file.Validate()", __FILE__, __LINE__, "Invalid file!");
    return false;
  }
  return true;
}
