/*
 * Collects type-registration functions from modules and runs them once, in ascending order, to
 * fill the type registry. RegisterModule queues a function while the state is NotRun.
 * RegisterReflectedTypes joins that queue with the two built-in functions, sorts and calls them,
 * then sets Done, after which a newly added function runs on the spot.
 */
#include "Base/registration/Registration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"

namespace {

struct Module {
  const char* name;
  TypeModuleFn fn;
  int order;
};

// A function-local static is built on first use, so registrars that run during static
// initialization in other source files find a usable list.
std::vector<Module>& Modules() {
  static std::vector<Module> modules;
  return modules;
}

enum class State { NotRun, Running, Done };
State g_state = State::NotRun;

}  // namespace

void RegisterModule(const char* name, TypeModuleFn fn, int order) {
  if (!fn) return;
  // Duplicates are matched by function, not name: the first order given stands.
  for (const Module& m : Modules())
    if (m.fn == fn) return;
  Modules().push_back(Module{name, fn, order});
  // Too late to take its place in the order: its types still get registered.
  if (g_state == State::Done) fn();
}

bool TypesRegistered() { return g_state == State::Done; }

void RegisterReflectedTypes() {
  // Running twice would replace every entry and append every member again.
  if (g_state != State::NotRun) return;
  g_state = State::Running;

  // Sorting this copy leaves the module list in the order added. With one module at 29, the run
  // goes 1, 29, 54.
  std::vector<Module> run{{"Base", &RegisterBaseTypes, kBaseTypesOrder},
                          {"Enums", &RegisterEnumTypes, kEnumTypesOrder}};
  run.insert(run.end(), Modules().begin(), Modules().end());
  std::stable_sort(run.begin(), run.end(),
                   [](const Module& a, const Module& b) { return a.order < b.order; });
  for (const Module& m : run) m.fn();

  g_state = State::Done;
}

void RegisterBaseTypes() {
  TypeInfo* t = REGISTER_POD_TYPE(int);
  t->SetSerialize(&SerializeInt);
  t->SetDeserialize(&DeserializeInt);

  t = REGISTER_POD_TYPE(unsigned int);
  t->SetSerialize(&SerializeUnsigned);
  t->SetDeserialize(&DeserializeUnsigned);

  REGISTER_POD_TYPE(void*);

  t = REGISTER_POD_TYPE(const char*);
  t->SetSerialize(&SerializeCString);
  t->SetDeserialize(&DeserializeCString);

  t = REGISTER_POD_TYPE(float);
  t->SetSerialize(&SerializeFloat);
  t->SetDeserialize(&DeserializeFloat);

  t = REGISTER_POD_TYPE(bool);
  t->SetSerialize(&SerializeBool);
  t->SetDeserialize(&DeserializeBool);

  // Saving a vector looks up the int type for its elements, so int must be registered by then.
  t = REGISTER_TYPE(std::vector<int>);
  t->SetSerialize(&SerializeIntVector);
  t->SetDeserialize(&DeserializeIntVector);

  t = REGISTER_TYPE(std::string);
  t->SetSerialize(&SerializeString);
  t->SetDeserialize(&DeserializeString);

  REGISTER_TYPE(Member);
  REGISTER_POINTER_TYPE(Member, "Member");

  REGISTER_TYPE(float2);
  // Members are saved in the order added but found by name on reading, so reordering these rows
  // changes the files written, not what can be read.
  ADD_MEMBER(float2, x);
  ADD_MEMBER(float2, y);

  REGISTER_TYPE(float3);
  ADD_MEMBER(float3, x);
  ADD_MEMBER(float3, y);
  ADD_MEMBER(float3, z);

  REGISTER_TYPE(float4);
  ADD_MEMBER(float4, x);
  ADD_MEMBER(float4, y);
  ADD_MEMBER(float4, z);
  ADD_MEMBER(float4, w);

  REGISTER_TYPE(quaternion);
  ADD_MEMBER(quaternion, x);
  ADD_MEMBER(quaternion, y);
  ADD_MEMBER(quaternion, z);
  ADD_MEMBER(quaternion, w);

  // Position writes its scale before its rotation.
  REGISTER_TYPE(Position);
  ADD_MEMBER(Position, translation);
  ADD_MEMBER(Position, scale);
  ADD_MEMBER(Position, rotation);
}

// A module that also uses order 54 runs after this, since the built-in rows enter the list first
// and the sort is stable.
void RegisterEnumTypes() {
  TypeInfo* t = REGISTER_TYPE(EGenerics);
  t->SetSerialize(&SerializeEGenerics);
  t->SetDeserialize(&DeserializeEGenerics);

  t = REGISTER_TYPE(EComponent);
  t->SetSerialize(&SerializeEComponent);
  t->SetDeserialize(&DeserializeEComponent);
}
