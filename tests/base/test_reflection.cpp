/*
 * Checks the type records that registration builds: how they are found by name or by C++ type,
 * what they say about size and members, and what their storage operations do to an object. The
 * fixture registers the types before each test, and since a repeated registration changes nothing,
 * the tests can run in any order. Probe, registered by a module of its own, counts constructions,
 * copies, assignments and destructions, so each operation can be matched to the C++ call behind
 * it. The last test covers Variable, which ties such a record to an address.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base/math/Math.h"
#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"

namespace {

// Counts what the storage operations do to it.
struct Probe {
  // Shared by all Probe objects, so a test can compare exact counts only after Reset has run.
  static int constructed, copied, assigned, destroyed;
  static void Reset() { constructed = copied = assigned = destroyed = 0; }

  // The 7 marks a default-constructed object; the tests write other values to tell copies from it.
  Probe() : value(7) { ++constructed; }
  Probe(const Probe& other) : value(other.value) { ++copied; }
  Probe& operator=(const Probe& other) {
    value = other.value;
    ++assigned;
    return *this;
  }
  virtual ~Probe() { ++destroyed; }

  int value;
};
int Probe::constructed, Probe::copied, Probe::assigned, Probe::destroyed;

// A record with a member named twice, as a registered class may have.
struct Twice {
  float first;
  float second;
};

// A module added before the run: it must run after the base rows and before
// the enumerations.
bool g_moduleSawFloat4 = false;
// Starts at the opposite of the expected value, as does the flag above, so the module has to run
// and store its answer for the test to pass.
bool g_moduleSawEnums = true;
int g_moduleRuns = 0;
// Asks the registry by name while registration is still under way: a type whose turn has not come
// gives null.
void RegisterProbeModule() {
  ++g_moduleRuns;
  g_moduleSawFloat4 = TypeRegistry::Instance().GetType("float4") != nullptr;
  g_moduleSawEnums = TypeRegistry::Instance().GetType("EComponent") != nullptr;
  REGISTER_TYPE(Probe);
  ADD_MEMBER(Probe, value);
}
VT_TYPE_MODULE(ProbeModule, 30, &RegisterProbeModule);

class Reflection : public ::testing::Test {
 protected:
  // The counters are cleared after registering, so a test counts only what it does itself.
  void SetUp() override {
    RegisterAllTypes();
    Probe::Reset();
  }
};

TEST_F(Reflection, RegistryFindsBlankFreeNamesOnly) {
  // These are the stored spellings, with the blanks taken out: "unsignedint", "constchar*".
  const char* found[] = {"int",     "unsignedint", "void*",     "constchar*", "float",
                         "bool",    "std::vector<int>", "std::string", "Member", "Member*",
                         "float2",  "float3",      "float4",    "quaternion", "Position",
                         "EGenerics", "EComponent"};
  for (const char* name : found) {
    const TypeInfo* type = TypeRegistry::Instance().GetType(name);
    ASSERT_NE(nullptr, type) << name;
    EXPECT_EQ(name, type->GetName());
  }
  // A lookup does not strip blanks from the name it is given and minds the case, so "unsigned int"
  // and "Float4" miss; an empty name gives null too.
  for (const char* name : {"unsigned int", "const char*", "LuaProxy", "Float4", ""})
    EXPECT_EQ(nullptr, TypeRegistry::Instance().GetType(name)) << name;

  // The type-based and the name-based way lead to the same record, and const and the reference are
  // dropped on the way.
  EXPECT_EQ(GET_TYPE(unsigned int), TypeRegistry::Instance().GetType("unsignedint"));
  EXPECT_EQ(GET_TYPE(const float4&), GET_TYPE(float4));
}

TEST_F(Reflection, RecordsCarryMetatableSizeAndOperationSet) {
  // Unlike the record's name, the metatable name keeps its blank, and for a pointer it loses the
  // star.
  EXPECT_STREQ("__unsigned int_MT", GET_TYPE(unsigned int)->GetLuaMetatable());
  EXPECT_STREQ("__Member_MT", GET_TYPE(Member*)->GetLuaMetatable());
  EXPECT_STREQ("__std::vector<int>_MT", GET_TYPE(std::vector<int>)->GetLuaMetatable());
  EXPECT_TRUE(GET_TYPE(int)->IsPOD());
  EXPECT_TRUE(GET_TYPE(Member*)->IsPOD());
  EXPECT_FALSE(GET_TYPE(float4)->IsPOD());
  // The flag tells which set of operations was registered, not what C++ thinks of the type: an
  // enumeration is trivial in C++ and still reports false.
  EXPECT_FALSE(GET_TYPE(EComponent)->IsPOD());
  EXPECT_EQ(1u, GET_TYPE(bool)->GetSize());
  EXPECT_EQ(4u, GET_TYPE(EComponent)->GetSize());
  EXPECT_EQ(sizeof(Position), GET_TYPE(Position)->GetSize());
  EXPECT_NE(nullptr, GET_TYPE(std::string)->GetSerialize());
  EXPECT_EQ(nullptr, GET_TYPE(float4)->GetSerialize());
}

TEST_F(Reflection, PositionMembersAreInWritingOrderWithTheirOffsets) {
  const auto& members = GET_TYPE(Position)->GetMembers();
  ASSERT_EQ(3u, members.size());
  EXPECT_STREQ("translation", members[0].m_name);
  EXPECT_STREQ("scale", members[1].m_name);
  EXPECT_STREQ("rotation", members[2].m_name);
  EXPECT_EQ(offsetof(Position, scale), members[1].m_offset);
  EXPECT_EQ(GET_TYPE(quaternion), members[2].m_type);
  EXPECT_TRUE(members[2].m_flag);
  // GetMember points into the member list itself rather than at a copy, and the whole name has to
  // match, case included.
  EXPECT_EQ(&members[1], GET_TYPE(Position)->GetMember("scale"));
  EXPECT_EQ(nullptr, GET_TYPE(Position)->GetMember("Scale"));
  EXPECT_EQ(nullptr, GET_TYPE(Position)->GetMember("scal"));
}

TEST_F(Reflection, InitRemovesBlanksOnlyAndDuplicateMembersStayListed) {
  TypeInfo info;
  info.Init("a name\twith tab ", sizeof(Twice));
  EXPECT_EQ("aname\twithtab", info.GetName());
  info.AddMember(GET_TYPE(float), "m_fJumpSpeed", VT_OFFSETOF(Twice, first), true);
  info.AddMember(GET_TYPE(float), "m_fJumpSpeed", VT_OFFSETOF(Twice, second), true);
  ASSERT_EQ(2u, info.GetMembers().size());
  // A lookup by name gives the first of the two; the second can be reached only by walking the
  // list.
  EXPECT_EQ(&info.GetMembers()[0], info.GetMember("m_fJumpSpeed"));
  EXPECT_EQ(offsetof(Twice, second), info.GetMembers()[1].m_offset);
}

TEST_F(Reflection, UnregisteredRecordsAreEmptyAndNotFound) {
  struct NeverRegistered {};
  // GET_TYPE gives a record even for a type nobody registered, the same one each time. Its New is
  // null, so calling it unchecked would crash.
  const TypeInfo* info = GET_TYPE(NeverRegistered);
  EXPECT_EQ("", info->GetName());
  EXPECT_TRUE(info->GetMembers().empty());
  EXPECT_EQ(nullptr, info->New);
  EXPECT_EQ(info, GET_TYPE(NeverRegistered));
}

TEST_F(Reflection, ModulesRunOnceInOrder) {
  EXPECT_EQ(1, g_moduleRuns);
  EXPECT_TRUE(g_moduleSawFloat4);
  EXPECT_FALSE(g_moduleSawEnums);

  // A second run changes nothing.
  RegisterReflectedTypes();
  RegisterAllTypes();
  EXPECT_EQ(1, g_moduleRuns);
  // A second pass that added the members again would leave 8 here instead of 4.
  EXPECT_EQ(4u, GET_TYPE(float4)->GetMembers().size());
  EXPECT_TRUE(TypesRegistered());
}

TEST_F(Reflection, ClassSetConstructsCopiesAndDestroys) {
  const TypeInfo* type = TypeRegistry::Instance().GetType("Probe");
  ASSERT_NE(nullptr, type);

  void* a = type->New();
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(1, Probe::constructed);
  EXPECT_EQ(7, static_cast<Probe*>(a)->value);
  // Differs from the default 7, so the copy below is shown to come from a and not from a fresh
  // construction.
  static_cast<Probe*>(a)->value = 42;

  void* out = nullptr;
  void* b = type->NewCopy(&out, a);
  EXPECT_EQ(b, out);
  EXPECT_EQ(1, Probe::copied);
  EXPECT_EQ(42, static_cast<Probe*>(b)->value);

  static_cast<Probe*>(b)->value = 5;
  // The destination comes first. It must be a live object, because this runs operator= and
  // constructs nothing.
  type->Copy(a, b);
  EXPECT_EQ(1, Probe::assigned);
  EXPECT_EQ(5, static_cast<Probe*>(a)->value);

  alignas(Probe) unsigned char place[sizeof(Probe)];
  type->PlacementNew(place);
  EXPECT_EQ(2, Probe::constructed);
  // Runs the destructor without freeing, as the buffer is on the stack. The next call constructs
  // in the same place, so the old object has to be gone first.
  type->PlacementDelete(place);
  EXPECT_EQ(1, Probe::destroyed);
  type->PlacementCopy(place, a);
  EXPECT_EQ(2, Probe::copied);
  EXPECT_EQ(5, reinterpret_cast<Probe*>(place)->value);
  type->PlacementDelete(place);

  // A null address does nothing.
  type->PlacementNew(nullptr);
  type->PlacementCopy(nullptr, a);
  EXPECT_EQ(2, Probe::constructed);
  EXPECT_EQ(2, Probe::copied);

  type->Delete(a);
  type->Delete(b);
  // Two constructions and two copies make four objects: two ended in the buffer, two here. The
  // assignment made none and is left out of the sum.
  EXPECT_EQ(4, Probe::destroyed);
  EXPECT_EQ(Probe::constructed + Probe::copied, Probe::destroyed);
}

TEST_F(Reflection, ClassSetDefaultsOfTheValueTypes) {
  const TypeInfo* type = GET_TYPE(Position);
  auto* p = static_cast<Position*>(type->New());
  EXPECT_EQ(1.0f, p->rotation.w);
  EXPECT_EQ(1.0f, p->scale.x);
  EXPECT_EQ(0.0f, p->scale.w);
  type->Delete(p);

  auto* m = static_cast<Member*>(GET_TYPE(Member)->New());
  EXPECT_EQ(nullptr, m->m_name);
  EXPECT_EQ(0u, m->m_offset);
  GET_TYPE(Member)->Delete(m);

  auto* kind = static_cast<EComponent*>(GET_TYPE(EComponent)->New());
  EXPECT_EQ(EComponent::RigidBody, *kind);
  GET_TYPE(EComponent)->Delete(kind);

  auto* text = static_cast<std::string*>(GET_TYPE(std::string)->New());
  EXPECT_TRUE(text->empty());
  GET_TYPE(std::string)->Delete(text);
}

TEST_F(Reflection, PodSetCopiesBytes) {
  const TypeInfo* type = GET_TYPE(int);
  void* a = type->New();
  // Only the address is checked, since this test expects nothing of the bytes in a new int.
  ASSERT_NE(nullptr, a);
  *static_cast<int*>(a) = 99;
  void* b = nullptr;
  type->NewCopy(&b, a);
  EXPECT_EQ(99, *static_cast<int*>(b));
  int target = 0;
  type->Copy(&target, a);
  EXPECT_EQ(99, target);
  type->PlacementCopy(&target, b);
  type->PlacementNew(&target);  // leaves the bytes
  EXPECT_EQ(99, target);
  type->Delete(a);
  type->Delete(b);
}

TEST_F(Reflection, VariableIsATypedReference) {
  float4 v(1, 2, 3, 4);
  Variable var(&v);
  EXPECT_EQ(GET_TYPE(float4), var.GetTypeInfo());
  // Holds the address of v, not a copy, so v has to outlive the variable.
  EXPECT_EQ(&v, var.GetData());
  EXPECT_EQ(3.0f, var.GetValue<float4>().z);

  const std::string text = "x";
  Variable fromConst(&text);
  EXPECT_EQ(GET_TYPE(std::string), fromConst.GetTypeInfo());

  Variable self(GET_TYPE(float4), &v);
  Variable& alias = self;
  // Assigning a variable to itself has to keep both the type and the address.
  self = alias;
  EXPECT_EQ(&v, self.GetData());
  EXPECT_EQ(GET_TYPE(float4), self.GetTypeInfo());

  Variable empty;
  EXPECT_EQ(nullptr, empty.GetData());
  EXPECT_EQ(nullptr, empty.GetTypeInfo());
}

}  // namespace
