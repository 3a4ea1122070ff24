// Archetypes: the cache, the .arche files and objects made from them.
#include <filesystem>
#include <string>

#include "CoreFixture.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"

namespace fs = std::filesystem;
using coretest::CoreTest;
using coretest::EventLog;
using coretest::Levitate;
using coretest::Tagged;

namespace {

// The translation (5, 6, 7) is away from the origin, so an object standing at the origin proves
// that making it cleared the position. Stats gives no m_nValue or m_list, which stay at their
// defaults.
const char* const kCrate =
    "GameObject\n"
    "{\n"
    "  name std::string \"Crate\"\n"
    "  archetype std::string \"Crate\"\n"
    "  Transform\n"
    "  {\n"
    "    m_position Position\n"
    "    {\n"
    "      translation float4\n"
    "      {\n"
    "        x float 5.000000\n"
    "        y float 6.000000\n"
    "        z float 7.000000\n"
    "        w float 0.000000\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 0.750000\n"
    "    m_speed float 1.500000\n"
    "  }\n"
    "  Stats\n"
    "  {\n"
    "    m_tag std::string \"a crate with a long descriptive tag\"\n"
    "  }\n"
    "}\n";

// Without a Transform the result is (-1, -1, -1, -1), which fails the comparison with zero instead
// of crashing on a null pointer.
float4 TranslationOf(Core::GameObject* o) {
  auto* t = static_cast<Core::Transform*>(o->GetComponent(EComponent::Transform));
  return t ? *t->GetTranslation() : float4(-1, -1, -1, -1);
}

}  // namespace

TEST_F(CoreTest, TwoObjectsFromOneArchetypeAreIdenticalAtTheOrigin) {
  Put("archetypes/Crate.arche", kCrate);
  GameSpace* space = m_engine->AddGameSpace("Yard");
  Core::GameObject* first = space->CreateObjectFromArchetype("Crate");
  ASSERT_NE(first, nullptr);
  const Handle firstHandle = first->m_handle;
  // With the file gone, the second object can come from the cache alone.
  fs::remove(Data("archetypes/Crate.arche"));
  Core::GameObject* second = space->CreateObjectFromArchetype("Crate");
  ASSERT_NE(second, nullptr);
  // The first object is fetched again by its handle, so the test does not depend on a pointer
  // taken before another object was made.
  first = space->GetGameObject(firstHandle);

  for (Core::GameObject* o : {first, second}) {
    EXPECT_EQ(o->name, "Crate");
    EXPECT_EQ(o->archetype, "Crate");
    const float4 t = TranslationOf(o);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, 0.0f);
  }
  for (EComponent kind : {EComponent::Transform, EComponent::Levitate, EComponent::Stats}) {
    Core::GameComponent* a = first->GetComponent(kind);
    Core::GameComponent* b = second->GetComponent(kind);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal values in separate components: one shared component would also pass Equals, so the
    // addresses must differ.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->Equals(b)) << static_cast<int>(kind);
  }
  EXPECT_EQ(static_cast<Tagged*>(second->GetComponent(EComponent::Stats))->m_tag,
            "a crate with a long descriptive tag");
  EXPECT_FLOAT_EQ(static_cast<Levitate*>(second->GetComponent(EComponent::Levitate))->m_speed, 1.5f);
  // Neither the file nor the cache knows a third name.
  EXPECT_EQ(space->CreateObjectFromArchetype("Barrel"), nullptr);
}

TEST_F(CoreTest, TheFirstObjectOfASpaceFileDefinesAnUncachedArchetype) {
  // Both objects name the archetype Box with different values, 1 and 2 against 9 and 9, and the
  // .arche file carries another object name. Whichever source filled the cache can thus be told
  // from the values found below.
  Put("spaces/Yard.space",
      "Yard\n"
      "GameObject\n{\n  name std::string \"Box\"\n  archetype std::string \"Box\"\n"
      "  Levitate\n  {\n    m_offsetRange float 1.000000\n    m_speed float 2.000000\n  }\n}\n"
      "GameObject\n{\n  name std::string \"Box\"\n  archetype std::string \"Box\"\n"
      "  Levitate\n  {\n    m_offsetRange float 9.000000\n    m_speed float 9.000000\n  }\n}\n");
  Put("archetypes/Box.arche", "GameObject\n{\n  name std::string \"FromFile\"\n}\n");
  GameSpace* space = m_engine->LoadSpace("Yard");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetFileName(), "Yard");
  ASSERT_TRUE(m_engine->HasArchetype("Box"));
  auto* proto = static_cast<Levitate*>(m_engine->GetArchetype("Box").GetPrototype(
      static_cast<int>(EComponent::Levitate)));
  ASSERT_NE(proto, nullptr);
  EXPECT_FLOAT_EQ(proto->m_offsetRange, 1.0f);
  Core::GameObject* made = space->CreateObjectFromArchetype("Box");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name, "Box");  // the cache, not the file
  EXPECT_FLOAT_EQ(static_cast<Levitate*>(made->GetComponent(EComponent::Levitate))->m_speed, 2.0f);
  // An unknown name still yields an archetype to read from, one whose own name is empty.
  EXPECT_EQ(m_engine->GetArchetype("Nothing").archetype, "");
}

TEST_F(CoreTest, SetArchetypeWritesTheArchetypeTheObjectAlreadyNames) {
  GameSpace* space = m_engine->AddGameSpace("Shop");
  Core::GameObject* o = space->CreateEmptyObject();
  o->name = "Shelf";
  auto* lev = static_cast<Levitate*>(space->CreateComponent(EComponent::Levitate));
  lev->m_speed = 8.0f;
  o->AddComponent(lev);
  auto* t = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  t->SetTranslation(float4(3, 3, 3, 0));
  o->AddComponent(t);
  // The object names no archetype yet, so the given name is taken and the file is named after it.
  m_engine->SetArchetype(o, "Shelf");
  EXPECT_EQ(o->archetype, "Shelf");
  const std::string written = Slurp("archetypes/Shelf.arche");
  // rfind with position 0 tests for a prefix. Transform comes first in the file though it was
  // added after Levitate, so the order written is not the order of adding.
  EXPECT_EQ(written.rfind("GameObject\n{\n  name std::string \"Shelf\"\n  archetype std::string \"Shelf\"\n  Transform\n", 0), 0u)
      << written;
  EXPECT_NE(written.find("        x float 0.000000\n"), std::string::npos);  // translation zeroed

  // One value changes and one component goes, so the second write must differ from the first in
  // both ways: a speed of 9 and no Transform block.
  lev->m_speed = 9.0f;
  o->RemoveComponent(EComponent::Transform);
  m_engine->SetArchetype(o, "Other");  // the object names Shelf already
  EXPECT_FALSE(fs::exists(Data("archetypes/Other.arche")));
  const std::string rewritten = Slurp("archetypes/Shelf.arche");
  EXPECT_NE(rewritten.find("m_speed float 9.000000"), std::string::npos);
  EXPECT_EQ(rewritten.find("Transform"), std::string::npos);

  // The archetype reader takes the file back through a scratch space whose
  // object is destroyed again.
  Archetype read;
  File file;
  file.Open(Data("archetypes/Shelf.arche").c_str(), File::ReadMode);
  Variable(&read).Deserialize(&file);
  file.Close();
  EXPECT_EQ(read.archetype, "Shelf");
  // The removed Transform must be absent from the template read back, not present with default
  // values.
  EXPECT_EQ(read.GetPrototype(static_cast<int>(EComponent::Transform)), nullptr);
  ASSERT_NE(read.GetPrototype(static_cast<int>(EComponent::Levitate)), nullptr);
  EXPECT_TRUE(read.GetPrototype(static_cast<int>(EComponent::Levitate))
                  ->Equals(m_engine->GetArchetype("Shelf").GetPrototype(static_cast<int>(EComponent::Levitate))));
}

TEST_F(CoreTest, ArchetypeCopiesOwnTheirPrototypes) {
  Put("archetypes/Crate.arche", kCrate);
  GameSpace* space = m_engine->AddGameSpace("Copies");
  ASSERT_NE(space->CreateObjectFromArchetype("Crate"), nullptr);
  Archetype copy;
  copy = m_engine->GetArchetype("Crate");
  Archetype second(copy);
  // Clearing the cache destroys the archetypes the copies were made from. A copy that shared
  // prototype pointers would now be left with dangling ones.
  m_engine->GetArchetypes().clear();  // the originals are deleted
  for (Archetype* a : {&copy, &second}) {
    auto* tag = static_cast<Tagged*>(a->GetPrototype(static_cast<int>(EComponent::Stats)));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->m_tag, "a crate with a long descriptive tag");
  }
  // Two null pointers would compare equal, so this also requires that at least one of the copies
  // has a prototype at 7.
  EXPECT_NE(copy.GetPrototype(7), second.GetPrototype(7));
  // An assignment that freed its own prototypes before copying them would lose them here.
  copy = copy;  // self-assignment keeps the prototypes
  ASSERT_NE(copy.GetPrototype(static_cast<int>(EComponent::Stats)), nullptr);
  Core::GameObject* made = copy.Instantiate(space);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<Tagged*>(made->GetComponent(EComponent::Stats))->m_tag,
            "a crate with a long descriptive tag");
}

TEST_F(CoreTest, SavedArchetypesReadBackAsTheSameTemplate) {
  Put("archetypes/Crate.arche", kCrate);
  GameSpace* space = m_engine->AddGameSpace("Save");
  ASSERT_NE(space->CreateObjectFromArchetype("Crate"), nullptr);
  Archetype renamed = m_engine->GetArchetype("Crate");
  // Just the archetype name changes; the object name inside stays Crate, so the saved text has
  // name Crate and archetype Crate2.
  renamed.archetype = "Crate2";
  ASSERT_TRUE(m_engine->SaveArchetype(renamed));
  const std::string text = Slurp("archetypes/Crate2.arche");
  EXPECT_EQ(text.rfind("GameObject\n{\n  name std::string \"Crate\"\n  archetype std::string \"Crate2\"\n", 0), 0u);
  Core::GameObject* made = space->CreateObjectFromArchetype("Crate2");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->archetype, "Crate2");
  EXPECT_TRUE(made->GetComponent(EComponent::Stats)->Equals(
      renamed.GetPrototype(static_cast<int>(EComponent::Stats))));

  // A folder takes the file's place, so the save cannot put its file there and must return false
  // with a report.
  fs::create_directories(Data("archetypes/Blocked.arche"));
  renamed.archetype = "Blocked";
  TestSupport::CaptureFd err(2);
  EXPECT_FALSE(m_engine->SaveArchetype(renamed));
  EXPECT_NE(err.Stop().find("Invalid file!"), std::string::npos);
}
