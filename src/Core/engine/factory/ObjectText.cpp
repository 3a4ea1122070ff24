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

void SeekTo(File* file, long position) {
  if (position >= 0) std::fseek(file->m_file, position, SEEK_SET);
}

// Reads a member's value when the file holds one (a value starts with its
// type's name) and returns true; false, with the stream as it was, when
// the value is written as another type.
bool ReadMemberValue(File* file, const Member& member, void* owner) {
  if (!Serializer::ValueFollows(file, member)) return false;
  Serializer::MemberScope scope(member.m_name);
  member.m_type->Deserialize(file,
                             Variable(member.m_type, static_cast<char*>(owner) + member.m_offset));
  return true;
}

// What a member's value is written as, for reports.
std::string WrittenType(File* file) {
  std::string token;
  Serializer::PeekToken(file, token);
  return token;
}

// Reads on over an entry of a block whose first token, found at start, has
// just been read (Serializer::PassEntry), and returns the entry's text as
// it stands in the file: the token, the rest of its line, and the block that
// opens on that line or begins the next one, when one does.
std::string TakeEntry(File* file, const std::string& token, long start) {
  const long end = Serializer::PassEntry(file, token);
  std::string text(static_cast<size_t>(end > start ? end - start : 0), '\0');
  SeekTo(file, start);
  text.resize(std::fread(&text[0], 1, text.size(), file->m_file));
  SeekTo(file, end);
  return text;
}

// Reads the block after a component's type token into the component, which
// is the object's component of that kind. An entry it cannot read (a member
// the class lacks, or one whose value is written as another type) is
// reported and kept on the object, to be written back inside the block;
// without an object it is reported and passed over.
void ReadComponentBody(File* file, GameObject* object, int kind, GameComponent* component,
                       const TypeInfo* info) {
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
  for (;;) {
    const long start = Serializer::SkipBlanks(file);
    if (!Serializer::NextToken(file, token) || token == "}") return;
    const Member* member = token == "{" ? nullptr : info->GetMember(token.c_str());
    if (member && ReadMemberValue(file, *member, component)) continue;
    const std::string where =
        std::string(" in the ") + info->GetName() + " block" + (object ? " of object \"" + object->name + "\"" : "");
    const char* fate = object ? "kept as read" : "not read";
    if (member)
      REPORT("%s: member \"%s\"%s is written as \"%.64s\", not %s; it keeps its value, and the line is %s.",
             NameOf(file), member->m_name, where.c_str(), WrittenType(file).c_str(),
             member->m_type->GetName().c_str(), fate);
    else
      REPORT("%s: unknown member \"%.64s\"%s is %s.", NameOf(file), token.c_str(), where.c_str(), fate);
    if (object)
      object->m_kept.push_back(GameObject::KeptEntry{kind, TakeEntry(file, token, start), true});
    else
      Serializer::PassEntry(file, token);
  }
}

// Creates a component of the kind in the space and reads its block; null
// (the stream still right after the kind's name) when none can be made.
// Given the object it is for, what the block holds that cannot be read is
// kept on the object.
GameComponent* ReadComponent(File* file, GameSpace* space, int kind, GameObject* object) {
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
  Serializer::MemberScope scope(object ? "object \"" + object->name + "\", " + kindName : kindName);
  ReadComponentBody(file, object, kind, component, info);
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
    const Member* member = token == "{" ? nullptr : objectInfo->GetMember(token.c_str());
    const int kind = token == "{" || member ? -1 : ComponentKindOf(token);
    if (member) {
      Serializer::MemberScope scope("object \"" + object->name + "\"");
      if (ReadMemberValue(file, *member, object)) continue;
      REPORT("%s: member \"%s\" of object \"%s\" is written as \"%.64s\", not %s; it keeps its value, and the "
             "line is kept as read.",
             NameOf(file), member->m_name, object->name.c_str(), WrittenType(file).c_str(),
             member->m_type->GetName().c_str());
    } else if (kind < 0 || !space) {
      if (token != "{")
        REPORT("Unknown entry \"%.64s\" in the block of object \"%s\" is kept as read.", token.c_str(),
               object->name.c_str());
    } else if (kind != static_cast<int>(EComponent::LuaProxy) && object->GetComponent(kind)) {
      // Attaching would replace the first block's component.
      REPORT("A second %s block in object \"%s\" is kept as read.", token.c_str(), object->name.c_str());
    } else if (GameComponent* component = ReadComponent(file, space, kind, object)) {
      object->AddComponent(component);
      after = kind;
      continue;
    }
    object->m_kept.push_back(GameObject::KeptEntry{after, TakeEntry(file, token, start)});
  }
}

// Writes a kept text at the level, byte for byte whatever it holds.
void WriteKeptText(File* file, const std::string& text, int level) {
  Serializer::Instance().Indent(file, level);
  std::fwrite(text.data(), 1, text.size(), file->m_file);
  file->Write("\n");
}

// Writes the object's kept entries that stood after the component of that
// kind (-1: before the first component); none without an object.
void WriteKeptEntries(File* file, const GameObject* object, int after, int level) {
  if (!object) return;
  for (const GameObject::KeptEntry& entry : object->m_kept)
    if (entry.m_after == after && !entry.m_inside) WriteKeptText(file, entry.m_text, level);
}

// The object's kept entries read inside the block of its component of that
// kind.
std::vector<std::string> KeptInside(const GameObject* object, int kind) {
  std::vector<std::string> lines;
  if (object)
    for (const GameObject::KeptEntry& entry : object->m_kept)
      if (entry.m_after == kind && entry.m_inside) lines.push_back(entry.m_text);
  return lines;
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
      const std::vector<std::string> inside = KeptInside(object, kind);
      if (!inside.empty() && !info->GetSerialize())
        s.Serialize(file, Variable(info, component), &inside);
      else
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
  // The kept text that followed an object goes after it; text whose object
  // is gone goes last, so none is lost.
  auto keptAfter = [&](Handle after) {
    for (const GameSpace::KeptText& kept : space->m_kept)
      if (kept.m_after == after) WriteKeptText(file, kept.m_text, 0);
  };
  keptAfter(INVALID_HANDLE);
  for (int i = 0; i < space->GetObjectCount(); ++i) {
    s.m_depth = 0;
    GameObject* object = space->GetObjectAt(i);
    SerializeGameObject(file, Variable(object));
    keptAfter(object->m_handle);
  }
  for (const GameSpace::KeptText& kept : space->m_kept)
    if (kept.m_after.IsValid() && !space->GetGameObject(kept.m_after)) WriteKeptText(file, kept.m_text, 0);
}

void DeserializeGameSpace(File* file, Variable value) {
  auto* space = static_cast<GameSpace*>(value.GetData());
  if (!IsOpen(file) || !space) return;
  // The object the next text kept as read follows.
  Handle after = INVALID_HANDLE;
  for (;;) {
    const long position = Serializer::SkipBlanks(file);
    std::string token;
    if (!Serializer::NextToken(file, token)) break;
    if (token != "GameObject") {
      REPORT("%s: unknown entry \"%.64s\" between the objects of space %s is kept as read.", NameOf(file),
             token.c_str(), space->GetName().c_str());
      space->m_kept.push_back(GameSpace::KeptText{after, TakeEntry(file, token, position)});
      continue;
    }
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
    after = handle;
    // The first object naming an archetype that is not cached defines it.
    if (object && !object->archetype.empty() && g_pFactory &&
        !g_pFactory->HasArchetype(object->archetype)) {
      if (Factory::IsPlainName(object->archetype))
        g_pFactory->GetArchetypes()[object->archetype].UpdateFrom(object);
      else
        REPORT("Invalid archetype name: %s", object->archetype.c_str());
    }
  }
}

// ---------------------------------------------------------------- component reader

GameComponent* Factory::CreateComponentFromFile(File* file, GameSpace* space) {
  if (!IsOpen(file) || !space) return nullptr;
  std::string token;
  if (!Serializer::NextToken(file, token)) return nullptr;
  const int kind = ComponentKindOf(token);
  if (kind < 0) return nullptr;
  return ReadComponent(file, space, kind, nullptr);
}
