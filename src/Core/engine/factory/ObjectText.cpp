// The object block and the object and space text hooks (see ObjectText.h).
#include "Core/engine/factory/ObjectText.h"

#include <cstdio>
#include <string>

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"

using Core::GameComponent;
using Core::GameObject;

namespace {

bool IsOpen(const File* file) { return file && file->m_file; }

long Tell(File* file) { return std::ftell(file->m_file); }

void SeekTo(File* file, long position) {
  if (position >= 0) std::fseek(file->m_file, position, SEEK_SET);
}

// Reads a member's value when the file holds one: a value starts with its
// type's name. Anything else is left for the caller's token loop.
void ReadMemberValue(File* file, const Member& member, void* owner) {
  if (!member.m_type) return;
  std::string token;
  if (!Serializer::PeekToken(file, token) || token != member.m_type->GetName()) return;
  member.m_type->Deserialize(file,
                             Variable(member.m_type, static_cast<char*>(owner) + member.m_offset));
}

// Reads the block after a component's type token into the component.
void ReadComponentBody(File* file, GameComponent* component, const TypeInfo* info) {
  if (info->GetDeserialize()) {
    // A reader hook reads the block from its type name on: hand it back.
    std::ungetc(' ', file->m_file);
    Serializer::PushBack(file, info->GetName());
    info->Deserialize(file, Variable(info, component));
    return;
  }
  std::string token;
  if (!Serializer::PeekToken(file, token) || token != "{") return;  // no block: defaults stay
  Serializer::NextToken(file, token);
  while (Serializer::NextToken(file, token)) {
    if (token == "}") return;
    if (token == "{") {
      Serializer::SkipOpenBlock(file);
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
    if (!Serializer::NextToken(file, next)) break;
    if (next == "}") {
      SeekTo(file, before);
      break;
    }
    end = Tell(file);
    block = next == "{";
  }
  if (!block) {
    const long lineEnd = Tell(file);
    block = Serializer::NextToken(file, next) && next == "{";
    if (!block) SeekTo(file, lineEnd);
  }
  if (block) {
    Serializer::SkipOpenBlock(file);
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
    const long start = Serializer::SkipBlanks(file);
    if (!Serializer::NextToken(file, token)) {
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
// kind (-1: before the first component); none without an object.
void WriteKeptEntries(File* file, const GameObject* object, int after, int level) {
  if (!object) return;
  Serializer& s = Serializer::Instance();
  for (const GameObject::KeptEntry& entry : object->m_kept) {
    if (entry.m_after != after) continue;
    s.Indent(file, level);
    // Byte for byte, whatever the text holds.
    std::fwrite(entry.m_text.data(), 1, entry.m_text.size(), file->m_file);
    file->Write("\n");
  }
}

}  // namespace

// ---------------------------------------------------------------- object block and hooks

void WriteObjectBlock(File* file, const TypeInfo* head, void* owner,
                      GameComponent* const (&components)[Core::kComponentKinds],
                      const GameObject* object) {
  if (!IsOpen(file) || !head || !owner) return;
  Serializer& s = Serializer::Instance();
  const int level = s.m_depth;
  s.Indent(file, level);
  file->Write("GameObject\n");
  s.Indent(file, level);
  file->Write("{\n");
  for (const Member& member : head->GetMembers()) {
    s.m_depth = level + 1;
    s.Indent(file, level + 1);
    file->Write("%s ", member.m_name);
    member.m_type->Serialize(file,
                             Variable(member.m_type, static_cast<char*>(owner) + member.m_offset));
  }
  if (object) s.SetUserData(object->m_space);
  WriteKeptEntries(file, object, -1, level + 1);
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    GameComponent* component = components[kind];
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
  if (object) s.SetUserData(nullptr);
  s.m_depth = level;
  s.Indent(file, level);
  file->Write("}\n");
}

void SerializeGameObject(File* file, Variable value) {
  auto* object = static_cast<GameObject*>(value.GetData());
  if (!IsOpen(file) || !object) return;
  GameComponent* components[Core::kComponentKinds];
  for (int kind = 0; kind < Core::kComponentKinds; ++kind)
    components[kind] = object->GetComponent(kind);
  WriteObjectBlock(file, GET_TYPE(GameObject), object, components, object);
}

void DeserializeGameObject(File* file, Variable value) {
  auto* object = static_cast<GameObject*>(value.GetData());
  if (!IsOpen(file) || !object) return;
  std::string token;
  bool opened = false;
  if (Serializer::NextToken(file, token)) {
    if (token != "GameObject")
      ReportAssert("var.GetTypeInfo( ) != info", __FILE__, __LINE__, "Invalid type found");
    if (token == "{") {
      opened = true;
    } else if (Serializer::PeekToken(file, token) && token == "{") {
      Serializer::NextToken(file, token);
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
        Serializer::NextToken(file, skipped);
        Serializer::SkipBlockIfAny(file);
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

// ---------------------------------------------------------------- component reader

GameComponent* Factory::CreateComponentFromFile(File* file, GameSpace* space) {
  if (!IsOpen(file) || !space) return nullptr;
  std::string token;
  if (!Serializer::NextToken(file, token)) return nullptr;
  const int kind = ComponentKindOf(token);
  if (kind < 0) return nullptr;
  return ReadComponent(file, space, kind);
}
