/*
 * Converts enumeration values to quoted names in a text file and back, using one process-wide
 * table for each of two enumerations. The public hooks only choose the table and type label;
 * WriteEnum and ReadEnum do the work. Reading can change a table, because looking up an unlisted
 * name adds it, so ReadEnum takes its table as non-const.
 */
#include "Base/reflection/Enum.h"

#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"

namespace {

// A name's position becomes its value, so the order must match EComponent exactly; an entry added
// to one alone shifts the names after it.
const char* const kComponentNames[] = {
    "RigidBody",      "BoxCollider",  "SphereCollider",   "CapsuleCollider", "GravityEffect",
    "ConstantEffect", "DragEffect",   "Transform",        "Renderable",      "Paintable",
    "PointLight",     "EmissiveComponent", "Fade",        "Levitate",        "Flicker",
    "LightDeath",     "ParticleSystem", "SoundEmitter",   "PlayerController", "Timer",
    "Stats",          "Bullet",       "Flag",             "LuaProxy",        "LuaComponent",
    "countComponents", nullptr};

const char* const kGenericsNames[] = {"GameComponent", "GameObject", "Abstract", nullptr};

// Both tables exist before the program's entry runs.
struct BuildTables {
  BuildTables() {
    EComponentEnum();
    EGenericsEnum();
  }
} buildTables;

// The longest name the readers accept; longer quoted text is not a name.
constexpr std::string::size_type kMaxName = 255;

void WriteEnum(File* file, Variable value, const char* type, const Enum& table) {
  if (!file || !file->m_file) return;
  int v = value.GetValue<int>();
  const std::string& name = table.GetName(v);
  if (name.empty())
    ReportAssert("value has a name", __FILE__, __LINE__, "%s value %d has no name", type, v);
  file->Write("%s \"%s\"\n", type, name.c_str());
}

void ReadEnum(File* file, Variable value, Enum& table) {
  if (!file || !file->m_file) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  std::string name;
  // On failure the value keeps what it held before.
  if (!Serializer::ReadQuoted(file, name, kMaxName)) return;
  value.GetValue<int>() = table.GetValue(name.c_str());
}

}  // namespace

Enum::Enum(const char* name, const char* const* names) : m_name(name ? name : "") {
  for (const char* const* entry = names; entry && *entry; ++entry) {
    m_names.emplace_back(*entry);
    // The index of the name just appended: "BoxCollider" comes second and gets 1.
    // "countComponents" gets 25, yet GetName(25) is empty once the list drops it.
    m_values[*entry] = static_cast<int>(m_names.size()) - 1;
  }
  // The last name is the count: it stays in the map only.
  if (!m_names.empty()) m_names.pop_back();
}

Enum::~Enum() = default;

int Enum::GetValue(const char* name) {
  // An unlisted name becomes a listed one with value 0.
  return m_values[name ? name : ""];
}

// Looks up without adding, so call it before GetValue to tell an unlisted name from a real 0.
bool Enum::Has(const char* name) const { return m_values.count(name ? name : "") != 0; }

const std::string& Enum::GetName(int value) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string none;
  if (value < 0 || static_cast<std::size_t>(value) >= m_names.size()) return none;
  return m_names[static_cast<std::size_t>(value)];
}

Enum& EComponentEnum() {
  // Built on the first call, so other static initialisers can use the table whatever their order.
  static Enum table("Component", kComponentNames);
  return table;
}

Enum& EGenericsEnum() {
  static Enum table("Generics", kGenericsNames);
  return table;
}

void SerializeEComponent(File* file, Variable value) {
  WriteEnum(file, value, "EComponent", EComponentEnum());
}

void SerializeEGenerics(File* file, Variable value) {
  WriteEnum(file, value, "EGenerics", EGenericsEnum());
}

void DeserializeEComponent(File* file, Variable value) { ReadEnum(file, value, EComponentEnum()); }

void DeserializeEGenerics(File* file, Variable value) { ReadEnum(file, value, EGenericsEnum()); }
