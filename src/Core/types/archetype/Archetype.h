#pragma once
// An archetype is a named object template: the name given to objects made
// from it, its own name (also its file name and its key in the factory's
// cache) and one detached prototype component per kind, owned by the
// archetype. Objects made from it start at translation 0.
#include <string>

#include "Core/types/generic/Generic.h"

class GameSpace;
class File;
class Variable;

namespace Core {
class GameObject;
class GameComponent;
}  // namespace Core

class Archetype {
 public:
  Archetype();
  // Copies are deep: each prototype is a fresh component.
  Archetype(const Archetype& other);
  Archetype& operator=(const Archetype& other);
  ~Archetype();

  // Takes the object's components over as prototypes (data members only),
  // drops prototypes of kinds the object lacks, zeroes the prototype
  // transform's translation, and copies the object's name and archetype.
  void UpdateFrom(const Core::GameObject* object);
  // A new initialised object in the space built from the prototypes; null
  // when the space is full.
  Core::GameObject* Instantiate(GameSpace* space) const;

  Core::GameComponent* GetPrototype(int kind) const {
    return kind >= 0 && kind < Core::kComponentKinds ? m_prototypes[kind] : nullptr;
  }
  void DeletePrototypes();

  std::string name;
  std::string archetype;
  Core::GameComponent* m_prototypes[Core::kComponentKinds];
};

// The text hooks of the "Archetype" type record: one object block.
void SerializeArchetype(File* file, Variable value);
void DeserializeArchetype(File* file, Variable value);
