/*
 * Keeps object templates as detached components and turns them back into live objects. UpdateFrom
 * captures an object's component data into the prototype array, Instantiate copies that data into
 * new components of a space, and the text hooks write the array out or refill it by way of a
 * temporary object. The prototypes are raw owned pointers, so a slot must hold null or a component
 * this archetype may delete.
 */
#include "Core/types/archetype/Archetype.h"

#include "Base/reflection/Reflection.h"
#include "Base/util/file/File.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/ObjectText.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"

using Core::GameComponent;
using Core::GameObject;

namespace {

constexpr int kProxy = static_cast<int>(EComponent::LuaProxy);
constexpr int kLuaComponent = static_cast<int>(EComponent::LuaComponent);
constexpr int kTransform = static_cast<int>(EComponent::Transform);

const TypeInfo* RecordOfKind(int kind, const GameComponent* fallback) {
  const TypeInfo* info = g_pFactory ? g_pFactory->GetTypeInfo(kind) : nullptr;
  return info ? info : (fallback ? fallback->m_typeInfo : nullptr);
}

GameComponent* NewPrototype(int kind) {
  Core::ComponentCreator* creator = g_pFactory ? g_pFactory->GetCreator(kind) : nullptr;
  return creator ? creator->Create() : nullptr;
}

}  // namespace

Archetype::Archetype() {
  for (GameComponent*& p : m_prototypes) p = nullptr;
}

// Delegating first nulls the slots, because the assignment starts by deleting whatever they hold.
Archetype::Archetype(const Archetype& other) : Archetype() { *this = other; }

Archetype& Archetype::operator=(const Archetype& other) {
  // Without this check, self-assignment would delete the very prototypes it is about to copy.
  if (this == &other) return *this;
  DeletePrototypes();
  name = other.name;
  archetype = other.archetype;
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    if (kind == kProxy || !other.m_prototypes[kind]) continue;
    GameComponent* copy = NewPrototype(kind);
    if (!copy) continue;
    copy->CopyFrom(other.m_prototypes[kind]);
    m_prototypes[kind] = copy;
  }
  return *this;
}

Archetype::~Archetype() { DeletePrototypes(); }

void Archetype::DeletePrototypes() {
  for (GameComponent*& p : m_prototypes) {
    delete p;
    p = nullptr;
  }
}

void Archetype::UpdateFrom(const GameObject* object) {
  if (!object) return;
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    // Script components are not captured; a prototype already held for these two kinds is left as
    // it is.
    if (kind == kLuaComponent || kind == kProxy) continue;
    const GameComponent* component = object->GetComponent(kind);
    if (!component) {
      delete m_prototypes[kind];
      m_prototypes[kind] = nullptr;
      continue;
    }
    if (!m_prototypes[kind]) m_prototypes[kind] = NewPrototype(kind);
    GameComponent* prototype = m_prototypes[kind];
    // The factory's record wins over the component's own, which serves only when the factory has
    // none for the kind.
    const TypeInfo* info = RecordOfKind(kind, component);
    if (prototype && info && info->Copy) info->Copy(prototype, component);
  }
  if (auto* transform = static_cast<Core::Transform*>(m_prototypes[kTransform]))
    transform->SetTranslation(float4(0.0f, 0.0f, 0.0f, 0.0f));
  name = object->name;
  archetype = object->archetype;
}

GameObject* Archetype::Instantiate(GameSpace* space) const {
  if (!space) return nullptr;
  GameObject* object = space->CreateEmptyObject();
  if (!object) return nullptr;
  object->name = name;
  object->archetype = archetype;
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    if (kind == kLuaComponent || kind == kProxy || !m_prototypes[kind]) continue;
    GameComponent* component = space->CreateComponent(kind);
    if (!component) continue;
    // Each kind is visited once on a fresh object, so attaching never meets an existing component
    // to replace.
    object->AddComponent(component);
    const TypeInfo* info = RecordOfKind(kind, m_prototypes[kind]);
    if (info && info->Copy) info->Copy(component, m_prototypes[kind]);
  }
  // Initialize may run script code that moves or destroys the object, so the handle is saved first
  // and resolved afterwards. The result is null if the object is gone.
  const Handle handle = object->m_handle;
  object->Initialize();
  return space->GetGameObject(handle);
}

void SerializeArchetype(File* file, Variable value) {
  auto* archetype = static_cast<Archetype*>(value.GetData());
  if (!file || !file->m_file || !archetype) return;
  // The prototype array is written directly, so no space or live object is needed.
  WriteObjectBlock(file, GET_TYPE(Archetype), archetype, archetype->m_prototypes, nullptr);
}

void DeserializeArchetype(File* file, Variable value) {
  auto* archetype = static_cast<Archetype*>(value.GetData());
  if (!file || !file->m_file || !archetype) return;
  // Read into an object of a space of its own, take it over, and let the
  // space destroy the object (OnRemove and destructors run) on deletion.
  GameSpace* scratch = new GameSpace();
  if (GameObject* object = scratch->CreateEmptyObject()) {
    const Handle handle = object->m_handle;
    DeserializeGameObject(file, Variable(object));
    // Reading may have moved the object, so it is looked up again; if it no longer resolves, the
    // archetype keeps its former contents.
    if ((object = scratch->GetGameObject(handle))) archetype->UpdateFrom(object);
  }
  delete scratch;
}
