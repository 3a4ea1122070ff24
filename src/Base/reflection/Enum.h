#pragma once
// Enumerations known by name as well as by value: the component kinds
// (EComponent, table "Component") and the generic object kinds (EGenerics,
// table "Generics"). Both are reflected 4-byte types whose text form is
// their name in double quotes: EComponent "Transform".
#include <string>
#include <unordered_map>
#include <vector>

class File;
class Variable;

// Component kinds; also the index of an object's component slots, of a
// space's component pools and of the factory's creators and records.
enum class EComponent : int {
  RigidBody,
  BoxCollider,
  SphereCollider,
  CapsuleCollider,
  GravityEffect,
  ConstantEffect,
  DragEffect,
  Transform,
  Renderable,
  Paintable,
  PointLight,
  EmissiveComponent,
  Fade,
  Levitate,
  Flicker,
  LightDeath,
  ParticleSystem,
  SoundEmitter,
  PlayerController,
  Timer,
  Stats,
  Bullet,
  Flag,
  LuaProxy,  // several per object; no registered type
  LuaComponent,
  countComponents
};

// Kinds of generic objects; Abstract is the count and the kind of a bare
// Generic.
enum class EGenerics : int { GameComponent, GameObject, Abstract };

// Name-to-value and value-to-name tables of one enumeration.
class Enum {
 public:
  // names: a list ended by a null pointer, holding at least one name; the
  // last name (the count) is kept in the map only.
  Enum(const char* name, const char* const* names);
  ~Enum();
  Enum(const Enum&) = delete;
  Enum& operator=(const Enum&) = delete;

  // The value of a name; an unlisted name is added with value 0 and gives 0.
  int GetValue(const char* name);
  bool Has(const char* name) const;
  // The name of a value; an empty text for a value without a name.
  const std::string& GetName(int value) const;
  const std::vector<std::string>& GetNames() const { return m_names; }
  const std::string& GetEnumName() const { return m_name; }

 private:
  std::string m_name;
  std::vector<std::string> m_names;
  std::unordered_map<std::string, int> m_values;
};

// The two process-wide tables, built during static initialisation.
Enum& EComponentEnum();
Enum& EGenericsEnum();

// Writer and reader hooks of the two reflected enumerations.
void SerializeEComponent(File* file, Variable value);
void SerializeEGenerics(File* file, Variable value);
void DeserializeEComponent(File* file, Variable value);
void DeserializeEGenerics(File* file, Variable value);
