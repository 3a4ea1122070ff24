/*
 * Checks the tables that translate between enum names and numbers, then the text form that depends
 * on them. The table tests cover lookups in both directions, including names and numbers that are
 * not listed. The text tests pass values through TextIo, so each read or write uses a real file
 * and the registered types.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/TestSupport.h"
#include "Base/reflection/Enum.h"
#include "TextIo.h"

namespace {

using TestSupport::CaptureFd;

// The 25 names occupy 0 to 24. The closing count entry can be looked up by name and gives 25, but
// it is not in the name list, so number 25 yields an empty string, as -1 does.
TEST(Enum, TablesKeepTheCountInTheMapOnly) {
  Enum& components = EComponentEnum();
  EXPECT_EQ("Component", components.GetEnumName());
  EXPECT_TRUE(components.Has("countComponents"));
  EXPECT_EQ(25, components.GetValue("countComponents"));
  ASSERT_EQ(25u, components.GetNames().size());
  EXPECT_EQ("RigidBody", components.GetName(0));
  EXPECT_EQ("Transform", components.GetName(static_cast<int>(EComponent::Transform)));
  EXPECT_EQ("LuaComponent", components.GetName(24));
  EXPECT_EQ("", components.GetName(25));
  EXPECT_EQ("", components.GetName(-1));
  EXPECT_EQ(16, components.GetValue("ParticleSystem"));

  Enum& generics = EGenericsEnum();
  EXPECT_EQ(2, generics.GetValue("Abstract"));
  EXPECT_EQ(2u, generics.GetNames().size());
  EXPECT_EQ("GameObject", generics.GetName(static_cast<int>(EGenerics::GameObject)));
}

TEST(Enum, NamesAreCaseSensitiveAndUnlistedNamesBecomeZero) {
  EXPECT_FALSE(EComponentEnum().Has("rigidbody"));

  const char* const names[] = {"RigidBody", "BoxCollider", "count", nullptr};
  Enum kinds("Kinds", names);
  EXPECT_FALSE(kinds.Has("NoSuchKind"));
  // The lookup itself adds the missing name with value 0, which is why Has is false before it and
  // true after. The list of names still holds two entries.
  EXPECT_EQ(0, kinds.GetValue("NoSuchKind"));
  EXPECT_TRUE(kinds.Has("NoSuchKind"));
  EXPECT_EQ(1, kinds.GetValue("BoxCollider"));
  EXPECT_EQ(2u, kinds.GetNames().size());
}

// Both positions of the repeated name stay in the list, so the count is 3, while the lookup by
// name keeps the later position: A gives 2, not 0.
TEST(Enum, ATableFromAListWithARepeatedName) {
  const char* const names[] = {"A", "B", "A", "count", nullptr};
  Enum e("Test", names);
  EXPECT_EQ(3u, e.GetNames().size());
  EXPECT_EQ(2, e.GetValue("A"));
  EXPECT_EQ(3, e.GetValue("count"));
}

TEST(EnumText, ReaderCases) {
  TextIo io;
  struct Case {
    const char* what;
    std::string text;
    EComponent expected;
  };
  const Case cases[] = {
      {"a listed name", "EComponent \"Transform\"\n", EComponent::Transform},
      {"empty quotes", "EComponent \"\"\n", EComponent::RigidBody},
      {"an unlisted name", "EComponent \"Teleporter\"\n", EComponent::RigidBody},
      {"no quotes before the end", "EComponent Transform\n", EComponent::Fade},
      {"no closing quote", "EComponent \"Transform\n", EComponent::Fade},
      {"a name longer than any", "EComponent \"" + std::string(300, 'T') + "\"\n", EComponent::Fade},
      {"an empty file", "", EComponent::Fade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fade marks a value the reader did not touch. Malformed text leaves it in place, whereas a
    // properly quoted name that is empty or unlisted overwrites it with 0, which is RigidBody.
    EComponent kind = EComponent::Fade;
    io.Read(c.text, &kind);
    EXPECT_EQ(c.expected, kind);
  }
}

TEST(EnumText, WritesTheNameAndReportsAValueWithout) {
  TextIo io;
  EComponent kind = EComponent::Transform;
  EXPECT_EQ("EComponent \"Transform\"\n", io.Write(&kind));
  EGenerics generic = EGenerics::GameObject;
  EXPECT_EQ("EGenerics \"GameObject\"\n", io.Write(&generic));

  // Starts from the other enumerator, so a read that changed nothing would fail the check.
  EGenerics back = EGenerics::GameComponent;
  io.Read("EGenerics \"GameObject\"\n", &back);
  EXPECT_EQ(EGenerics::GameObject, back);

  // One value just past the last name and one below the first. Both are written as empty quotes,
  // which the reader turns into 0, so the original number does not survive a round trip.
  for (EComponent nameless : {EComponent::countComponents, static_cast<EComponent>(-1)}) {
    CaptureFd err(2);
    EXPECT_EQ("EComponent \"\"\n", io.Write(&nameless));
    EXPECT_NE(std::string::npos, err.Stop().find("has no name"));
  }
}

}  // namespace
