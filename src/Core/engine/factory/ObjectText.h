#pragma once
// The object block that space and archetype files share, and the text
// hooks of the "GameObject" and "GameSpace" type records:
//
//   GameObject
//   {
//     name std::string "Crate"
//     archetype std::string ""
//     Levitate
//     {
//       m_offsetRange float 0.500000
//       ...
//     }
//   }
//
// The reader is driven by tokens so that hand-edited files cannot shift it:
// "}" ends an object, the object's member names fill its members, and
// registered component kinds make components. The one rule: writing back
// what was read loses nothing. An entry that cannot be made here (a kind
// without a creator in this program, a second block of one kind, an entry
// nobody knows, a member whose value is written as another type, in the
// object's block or in a component's) is reported, kept on its object as
// the text it was and written back in its place; text between the objects
// of a space file is kept on the space the same way.
#include "Core/types/generic/Generic.h"

class File;
class TypeInfo;
class Variable;

namespace Core {
class GameComponent;
class GameObject;
}  // namespace Core

// Writes one "GameObject" block at the serializer's current depth: the
// members of the record head (those of Core::GameObject or of Archetype,
// read at owner), then each kind's component in kind order, script
// components never. Given the object the block is of, its kept entries go
// back where they stood and the serializer's user data names the object's
// space while the components are written.
void WriteObjectBlock(File* file, const TypeInfo* head, void* owner,
                      Core::GameComponent* const (&components)[Core::kComponentKinds],
                      const Core::GameObject* object);

void SerializeGameObject(File* file, Variable value);
void DeserializeGameObject(File* file, Variable value);
void SerializeGameSpace(File* file, Variable value);
void DeserializeGameSpace(File* file, Variable value);
