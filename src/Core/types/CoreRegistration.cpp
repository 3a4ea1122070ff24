// The reflected types of the object model, in their places in the order of
// registration (run by RegisterReflectedTypes before the engine exists).
#include "Base/reflection/Reflection.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/ObjectText.h"
#include "Core/types/archetype/Archetype.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/generic/Generic.h"
#include "Core/types/handle/Handle.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"

// Fills the type records that the rest of the engine reads. GameObject and Archetype register only
// their two strings as members; their components and prototypes travel through the serialize and
// deserialize hooks set beside them.
void RegisterCoreTypes() {
  REGISTER_TYPE(Handle);
  REGISTER_TYPE_NAMED(Core::Generic, "Generic", false);
  REGISTER_POINTER_TYPE(Core::Generic, "Generic");

  REGISTER_TYPE_NAMED(Core::GameComponent, "GameComponent", false);
  REGISTER_POINTER_TYPE(Core::GameComponent, "GameComponent");

  TypeInfo* t = REGISTER_TYPE_NAMED(Core::GameObject, "GameObject", false);
  ADD_MEMBER(Core::GameObject, name);
  ADD_MEMBER(Core::GameObject, archetype);
  t->SetSerialize(&SerializeGameObject);
  t->SetDeserialize(&DeserializeGameObject);
  REGISTER_POINTER_TYPE(Core::GameObject, "GameObject");

  t = REGISTER_TYPE(Archetype);
  ADD_MEMBER(Archetype, name);
  ADD_MEMBER(Archetype, archetype);
  t->SetSerialize(&SerializeArchetype);
  t->SetDeserialize(&DeserializeArchetype);

  // No members are added for a space, so its text form depends wholly on these two hooks.
  t = REGISTER_TYPE(GameSpace);
  t->SetSerialize(&SerializeGameSpace);
  t->SetDeserialize(&DeserializeGameSpace);
  REGISTER_POINTER_TYPE(GameSpace, "GameSpace");

  // GameComponent::CopyFrom and Equals visit registered members only, so a Transform field missing
  // from this list would be neither copied nor compared by them.
  REGISTER_TYPE_NAMED(Core::Transform, "Transform", false);
  ADD_MEMBER(Core::Transform, m_position);
  ADD_MEMBER(Core::Transform, m_right);
  ADD_MEMBER(Core::Transform, m_up);
  ADD_MEMBER(Core::Transform, m_forward);
}
