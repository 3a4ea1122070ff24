// Level, space and object files: the exact text, round trips, line ends,
// bad input and failed saves.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"
#include "CoreFixture.h"

namespace fs = std::filesystem;
using coretest::CoreTest;
using coretest::Levitate;
using coretest::Tagged;

namespace {

// The exact text expected of the writer: the space name on the first line, then a block per
// object, indented by two blanks a level. Floats have six decimals, and an empty archetype is
// still written, as "".
const char* const kArenaSpace =
    "Arena\n"
    "GameObject\n"
    "{\n"
    "  name std::string \"Crate\"\n"
    "  archetype std::string \"\"\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 0.500000\n"
    "    m_speed float 2.000000\n"
    "  }\n"
    "}\n";

// Compares two values of a registered type member by member (floats to
// 1e-6); names the first difference.
std::string Diff(const std::string& path, const TypeInfo* type, const char* a, const char* b) {
  // Floats get a tolerance because the files hold six decimals: a value such as 1/3 comes back as
  // 0.333333, off by about 3e-7. A NaN on either side fails the comparison and is reported as a
  // difference.
  if (type == GET_TYPE(float)) {
    const float x = *reinterpret_cast<const float*>(a), y = *reinterpret_cast<const float*>(b);
    return std::fabs(x - y) <= 1e-6f ? "" : path + ": " + std::to_string(x) + " vs " + std::to_string(y);
  }
  if (type->GetMembers().empty())
    return Core::ReflectedValuesEqual(type, a, b) ? "" : path + " differs";
  // Each member sits at its offset from the start of the value, so the recursion walks nested
  // types by moving both pointers alike. The path grows on the way, for example to
  // Transform.m_position.translation.x, and the first difference ends the walk.
  for (const Member& m : type->GetMembers()) {
    std::string d = Diff(path + "." + m.m_name, m.m_type, a + m.m_offset, b + m.m_offset);
    if (!d.empty()) return d;
  }
  return "";
}

// The byte buffers hold constructed components, not plain data. Freeing the vector does not run
// their destructors, so Release must be called on each image, and copying an image would duplicate
// the bytes of strings without constructing them.
struct ObjectImage {
  std::string name, archetype;
  std::map<int, std::vector<char>> components;  // kind -> copy of the bytes
};
struct SpaceImage {
  std::string name;
  std::vector<ObjectImage> objects;
};

// A snapshot of every space, object and registered member value.
std::vector<SpaceImage> Snapshot(Engine& engine) {
  std::vector<SpaceImage> image;
  for (GameSpace* space : engine.GetGameSpaces()) {
    SpaceImage s{space->GetName(), {}};
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* o = space->GetObjectAt(i);
      ObjectImage oi{o->name, o->archetype, {}};
      for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
        if (Core::GameComponent* c = o->GetComponent(kind)) {
          // Register a copy through the type record so strings stay valid.
          const TypeInfo* info = engine.GetTypeInfo(kind);
          std::vector<char> bytes(info->GetSize());
          info->PlacementCopy(bytes.data(), c);
          // Moving the vector hands over its heap block without moving the bytes. A string that
          // points into itself therefore stays valid; a byte-wise copy would leave it pointing at
          // the old buffer.
          oi.components[kind] = std::move(bytes);
        }
      }
      s.objects.push_back(std::move(oi));
    }
    image.push_back(std::move(s));
  }
  return image;
}

void Release(Engine& engine, std::vector<SpaceImage>& image) {
  // Destroys the copied components through their type records, which the engine looks up by kind,
  // so the engine must still exist. The images are cleared afterwards, so a second call finds
  // nothing to destroy.
  for (SpaceImage& s : image)
    for (ObjectImage& o : s.objects)
      for (auto& [kind, bytes] : o.components) engine.GetTypeInfo(kind)->PlacementDelete(bytes.data());
  image.clear();
}

void ExpectSame(Engine& engine, const std::vector<SpaceImage>& a, const std::vector<SpaceImage>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t s = 0; s < a.size(); ++s) {
    EXPECT_EQ(a[s].name, b[s].name);
    ASSERT_EQ(a[s].objects.size(), b[s].objects.size()) << a[s].name;
    for (size_t o = 0; o < a[s].objects.size(); ++o) {
      const ObjectImage& x = a[s].objects[o];
      const ObjectImage& y = b[s].objects[o];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.archetype, y.archetype);
      // Equal counts plus a check that each kind of x exists in y make the two sets of kinds the
      // same. The check for a kind also comes before at(kind), which would throw on a missing key.
      ASSERT_EQ(x.components.size(), y.components.size()) << x.name;
      for (const auto& [kind, bytes] : x.components) {
        ASSERT_EQ(y.components.count(kind), 1u) << x.name << " kind " << kind;
        const TypeInfo* info = engine.GetTypeInfo(kind);
        for (const Member& m : info->GetMembers())
          EXPECT_EQ(Diff(x.name + " " + info->GetName() + "." + m.m_name, m.m_type,
                         bytes.data() + m.m_offset, y.components.at(kind).data() + m.m_offset),
                    "");
      }
    }
  }
}

// Makes an object with just a Transform whose values follow from x. With x = 1.5 the translation
// is (1.5, 0.75, -1.5), the rotation is made from the y axis and 0.375, and the scale is (2.5, 2,
// 3).
Core::GameObject* AddObject(GameSpace* space, const std::string& name, const std::string& archetype,
                            float x) {
  Core::GameObject* o = space->CreateEmptyObject();
  o->name = name;
  o->archetype = archetype;
  auto* t = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  t->SetTranslation(float4(x, x * 0.5f, -x, 0));
  t->SetRotation(quaternion(float3(0, 1, 0), x * 0.25f));
  t->SetScale(float4(1 + x, 2, 3, 0));
  o->AddComponent(t);
  return o;
}

// A level of two spaces with objects carrying every component kind the
// tests register.
void BuildTwoSpaces(Engine& engine) {
  GameSpace* first = engine.AddGameSpace("First");
  GameSpace* second = engine.AddGameSpace("Second");
  // Objects 1 and 3 name the archetype Thing, the others none. Object 3, for instance, stands at x
  // = 4.5 with offset range 0.375 and speed 6, so no two objects are alike and a changed order
  // shows.
  for (int i = 0; i < 4; ++i) {
    Core::GameObject* o = AddObject(first, "Thing " + std::to_string(i), i % 2 ? "Thing" : "", 1.5f * i);
    auto* lev = static_cast<Levitate*>(first->CreateComponent(EComponent::Levitate));
    lev->m_offsetRange = 0.125f * i;
    lev->m_speed = 3.0f + i;
    o->AddComponent(lev);
  }
  Core::GameObject* tagged = AddObject(second, "Tagged", "", 7.0f);
  auto* tag = static_cast<Tagged*>(second->CreateComponent(EComponent::Stats));
  tag->m_tag = "a text with blanks, { braces } and more than sixteen characters";
  tag->m_nValue = -42;
  tag->m_list = {3, 1, 4, 1, 5};
  tagged->AddComponent(tag);
  AddObject(second, "", "", 0.0f);  // an unnamed object
}

// Puts a carriage return before each line feed, so "a\n" becomes "a\r\n". The input must have
// plain line feeds; text already in CRLF form would get a second carriage return.
std::string ToCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every file below the folder, relative, except those under content/data.
std::vector<std::string> FilesOutsideData(const fs::path& root) {
  std::vector<std::string> found;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    // The walk also yields the folders content and content/data themselves, so these are skipped
    // by name. The slash at the end of the prefix keeps a neighbour such as content/database in
    // the result.
    if (rel == "content" || rel == "content/data" || rel.rfind("content/data/", 0) == 0) continue;
    found.push_back(rel);
  }
  return found;
}

std::vector<std::string> TemporaryFiles(const fs::path& root) {
  std::vector<std::string> found;
  for (auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename().string().find(".tmp.") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

}  // namespace

TEST_F(CoreTest, TheArenaExampleIsWrittenExactlyAndReadsBackToTheSameBytes) {
  GameSpace* arena = m_engine->AddGameSpace("Arena");
  Core::GameObject* crate = arena->CreateEmptyObject();
  crate->name = "Crate";
  auto* lev = static_cast<Levitate*>(arena->CreateComponent(EComponent::Levitate));
  lev->m_offsetRange = 0.5f;
  lev->m_speed = 2.0f;
  crate->AddComponent(lev);
  ASSERT_TRUE(m_engine->SaveLevel("Arena"));
  EXPECT_EQ(Slurp("levels/Arena.level"), "Arena\n");
  EXPECT_EQ(Slurp("spaces/Arena.space"), kArenaSpace);
  EXPECT_EQ(arena->GetFileName(), "Arena");

  // Loading replaces the spaces of the current level, as the count of one shows. The pointers
  // arena, crate and lev belong to the replaced space and are not used from here on.
  m_engine->LoadLevel("Arena");
  EXPECT_EQ(m_engine->GetCurrentLevelName(), "Arena");
  ASSERT_EQ(m_engine->GetGameSpaces().size(), 1u);
  GameSpace* loaded = m_engine->GetGameSpaces()[0];
  ASSERT_EQ(loaded->GetObjectCount(), 1);
  Core::GameObject* read = loaded->GetObjectAt(0);
  EXPECT_EQ(read->name, "Crate");
  EXPECT_EQ(read->archetype, "");
  EXPECT_EQ(read->m_guid, 0);
  auto* readLev = static_cast<Levitate*>(read->GetComponent(EComponent::Levitate));
  ASSERT_NE(readLev, nullptr);
  EXPECT_FLOAT_EQ(readLev->m_offsetRange, 0.5f);
  EXPECT_FLOAT_EQ(readLev->m_speed, 2.0f);
  EXPECT_EQ(readLev->GetOwner(), read);

  ASSERT_TRUE(m_engine->SaveLevel("Arena.level"));  // the same file
  EXPECT_EQ(Slurp("levels/Arena.level"), "Arena\n");
  EXPECT_EQ(Slurp("spaces/Arena.space"), kArenaSpace);
  EXPECT_TRUE(TemporaryFiles(m_dir.Path()).empty());
}

TEST_F(CoreTest, ALevelRoundTripsWithEveryObjectAndValueInOrder) {
  BuildTwoSpaces(*m_engine);
  std::vector<SpaceImage> before = Snapshot(*m_engine);
  ASSERT_TRUE(m_engine->SaveLevel("Two"));
  const std::string level = Slurp("levels/Two.level");
  const std::string first = Slurp("spaces/First.space");
  const std::string second = Slurp("spaces/Second.space");
  EXPECT_EQ(level, "First\nSecond\n");

  std::vector<GameSpace*> seen;
  m_engine->LoadLevel("Two", [&](GameSpace* space) { seen.push_back(space); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]->GetName(), "First");
  EXPECT_EQ(seen[1]->GetName(), "Second");
  std::vector<SpaceImage> after = Snapshot(*m_engine);
  ExpectSame(*m_engine, before, after);
  // Reading the archetyped objects cached their archetype.
  EXPECT_TRUE(m_engine->HasArchetype("Thing"));

  ASSERT_TRUE(m_engine->SaveLevel("Two"));
  EXPECT_EQ(Slurp("levels/Two.level"), level);
  EXPECT_EQ(Slurp("spaces/First.space"), first);
  EXPECT_EQ(Slurp("spaces/Second.space"), second);

  // The same files with CRLF line ends read to the same objects.
  Put("levels/Two.level", ToCrlf(level));
  // A reader that kept the carriage returns would give names such as "First\r" and miss the space
  // files the level lists.
  Put("spaces/First.space", ToCrlf(first));
  Put("spaces/Second.space", ToCrlf(second));
  m_engine->LoadLevel("Two");
  std::vector<SpaceImage> crlf = Snapshot(*m_engine);
  ExpectSame(*m_engine, before, crlf);
  EXPECT_EQ(m_engine->GetGameSpaces()[0]->GetName(), "First");  // no stray carriage return
  Release(*m_engine, before);
  Release(*m_engine, after);
  Release(*m_engine, crlf);
}

TEST_F(CoreTest, VtoolRoundTripsALevelToIdenticalFiles) {
  const fs::path vtool = fs::path(VANTOREL_BINARY_DIR) / "bin" / "vtool";
  if (!fs::exists(vtool)) GTEST_SKIP() << "vtool is not built";
  // Two spaces of objects with Transforms.
  GameSpace* a = m_engine->AddGameSpace("Left");
  GameSpace* b = m_engine->AddGameSpace("Right");
  AddObject(a, "Pillar", "", 1.0f);
  AddObject(a, "Pillar", "Pillar", 2.0f);
  AddObject(b, "Lamp", "", 3.25f);
  ASSERT_TRUE(m_engine->SaveLevel("Pair"));
  const std::string left = Slurp("spaces/Left.space");
  const std::string right = Slurp("spaces/Right.space");
  std::vector<SpaceImage> before = Snapshot(*m_engine);

  // The path is quoted so that blanks in it do not split the command. The child process inherits
  // the working directory, the scratch folder, and so finds the same content/data. Its normal
  // output is discarded; the exit status alone tells success.
  const std::string command = "\"" + vtool.string() + "\" level-roundtrip Pair PairCopy > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Slurp("levels/PairCopy.level"), "Left\nRight\n");
  EXPECT_EQ(Slurp("spaces/Left.space"), left);
  EXPECT_EQ(Slurp("spaces/Right.space"), right);
  m_engine->LoadLevel("PairCopy");
  std::vector<SpaceImage> after = Snapshot(*m_engine);
  ExpectSame(*m_engine, before, after);
  Release(*m_engine, before);
  Release(*m_engine, after);
}

// ---------------------------------------------------------------- bad input

namespace {

const char* const kGoodSpace =
    "Good\n"
    "GameObject\n"
    "{\n"
    "  name std::string \"Keeper\"\n"
    "  archetype std::string \"\"\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 0.250000\n"
    "    m_speed float 4.000000\n"
    "  }\n"
    "}\n";

// Wraps inner in an object block with an empty archetype. The text of inner goes in as it is, so
// it must be indented by two blanks and end in a line break, or be empty. The name is not escaped,
// so a quote in it would end the text early.
std::string Block(const std::string& name, const std::string& inner) {
  return "GameObject\n{\n  name std::string \"" + name + "\"\n  archetype std::string \"\"\n" + inner +
         "}\n";
}

const std::string kLevitate = "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_speed float 6.000000\n  }\n";

// One row of the bad-input table. The files are written first, then action runs with the error
// output captured, report is searched for in that output, and check looks at what the engine
// holds. Afterwards the files are removed again.
struct BadCase {
  const char* title;
  std::map<std::string, std::string> files;  // below content/data
  std::function<void(Engine&)> action;
  const char* report;  // expected in the check reports ("" for none required)
  std::function<void(Engine&)> check;
};

Core::GameObject* Only(Engine& engine, const char* space, int index = 0) {
  GameSpace* s = engine.GetGameSpace(space);
  return s ? s->GetObjectAt(index) : nullptr;
}

void ExpectLevitate(Core::GameObject* o, float range, float speed) {
  ASSERT_NE(o, nullptr);
  auto* lev = static_cast<Levitate*>(o->GetComponent(EComponent::Levitate));
  ASSERT_NE(lev, nullptr) << o->name;
  EXPECT_FLOAT_EQ(lev->m_offsetRange, range);
  EXPECT_FLOAT_EQ(lev->m_speed, speed);
}

}  // namespace

TEST_F(CoreTest, BadInputIsReportedAndTheNextGoodFileStillReads) {
  const std::string longToken(300, 'q');
  const std::string longText(10000, 'x');
  const std::vector<BadCase> cases = {
      {"missing level",
       {},
       [](Engine& e) { e.LoadLevel("Nope"); },
       "Failed to load the level.",
       [](Engine& e) {
         // The current level and its spaces are left as they were.
         EXPECT_EQ(e.GetCurrentLevelName(), "Good");
         EXPECT_NE(e.GetGameSpace("Good"), nullptr);
       }},
      {"a folder where the level file belongs",
       {{"levels/Dir.level/keep", ""}},
       [](Engine& e) { e.LoadLevel("Dir"); },
       "Failed to load the level.",
       [](Engine& e) {
         // The file keep below levels/Dir.level makes that path a folder. Opening it must count as
         // a failed load, which leaves the current level and its spaces in place.
         EXPECT_EQ(e.GetCurrentLevelName(), "Good");
         EXPECT_NE(e.GetGameSpace("Good"), nullptr);
       }},
      {"missing space file",
       {{"levels/L.level", "Ghost\nBad\n"}, {"spaces/Bad.space", "Bad\n" + Block("B", kLevitate)}},
       [](Engine& e) {
         // The callback is told of the failed space with a null pointer, so callbacks must allow
         // for null. Ghost gives one null, and the load goes on to Bad, so one missing file does
         // not give up the level.
         int nulls = 0;
         e.LoadLevel("L", [&](GameSpace* s) { nulls += s == nullptr; });
         EXPECT_EQ(nulls, 1);
       },
       "Invalid level: content/data/spaces/Ghost.space",
       [](Engine& e) {
         EXPECT_EQ(e.GetCurrentLevelName(), "L");
         ExpectLevitate(Only(e, "Bad"), 1.5f, 6.0f);
       }},
      {"blank lines",
       {{"levels/L.level", "\n\nBad\n\n\r\n"}, {"spaces/Bad.space", "Bad\n\n\n" + Block("B", kLevitate) + "\n\n"}},
       [](Engine& e) { e.LoadLevel("L"); },
       "",
       [](Engine& e) {
         // Empty lines, one of them with a carriage return, are not space names: of the five lines
         // in the level file just Bad gives a space.
         ASSERT_EQ(e.GetGameSpaces().size(), 1u);
         ExpectLevitate(Only(e, "Bad"), 1.5f, 6.0f);
       }},
      {"duplicate space names",
       {{"levels/L.level", "Bad\nBad\nOther\n"},
        {"spaces/Bad.space", "Bad\n" + Block("B", kLevitate)},
        {"spaces/Other.space", "Bad\n" + Block("C", "")}},
       [](Engine& e) { e.LoadLevel("L"); },
       "A space named Bad exists already",
       [](Engine& e) {
         // The level asks for three spaces and all of them are called Bad: two by the level's
         // lines and the third by the first line of Other.space. The first one stays, with its one
         // object, and nothing is merged into it.
         ASSERT_EQ(e.GetGameSpaces().size(), 1u);
         EXPECT_EQ(e.GetGameSpace("Bad")->GetObjectCount(), 1);
       }},
      {"truncated blocks",
       {{"spaces/Bad.space", "Bad\n" + Block("Whole", kLevitate) +
                                 "GameObject\n{\n  name std::string \"Cut\"\n  Levitate\n  {\n    m_offsetRange float 2.0"}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "The file ends inside the block of object \"Cut\"",
       [](Engine& e) {
         // The first object is complete. The second ends right after 2.0 without a line break or
         // closing braces: the value read so far counts, and m_speed, which never came, stays at
         // 0.
         ExpectLevitate(Only(e, "Bad", 0), 1.5f, 6.0f);
         ExpectLevitate(Only(e, "Bad", 1), 2.0f, 0.0f);
       }},
      {"unknown members and blocks",
       {{"spaces/Bad.space",
         "Bad\nGameObject\n{\n  name std::string \"U\"\n  colour float4\n  {\n    x float 1\n    name std::string \"no\"\n  }\n"
         "  Wobble\n  {\n    Levitate\n    {\n    }\n  }\n"
         "  Levitate\n  {\n    m_bogus float 9.0\n    m_nested float4\n    {\n      m_speed float 9.0\n    }\n"
         "    m_offsetRange float 1.500000\n    m_speed float 6.000000\n  }\n}\n" +
             Block("Next", kLevitate)}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "Unknown entry \"colour\"",
       [](Engine& e) {
         // The unknown blocks hold names that are known elsewhere. The name "no" inside colour may
         // not rename the object, the Levitate inside Wobble may not become its component, and the
         // m_speed of 9 inside m_nested may not reach the real one. A reader that skipped just the
         // opening line would take them all.
         Core::GameObject* u = Only(e, "Bad", 0);
         ExpectLevitate(u, 1.5f, 6.0f);
         EXPECT_EQ(u->name, "U");
         ExpectLevitate(Only(e, "Bad", 1), 1.5f, 6.0f);
         EXPECT_EQ(e.GetGameSpace("Bad")->GetObjectCount(), 2);
       }},
      {"300-character tokens",
       {{"spaces/Bad.space", "Bad\n" + Block("T", "  " + longToken + "\n  Levitate\n  {\n    " + longToken +
                                                     " float 3.0\n    m_speed float 6.000000\n    m_offsetRange float 1.500000\n  }\n") +
                                 longToken + "\n" + Block("After", kLevitate)}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "Unknown entry",
       [](Engine& e) {
         // The token of 300 characters stands in three places: in an object's block, in a
         // component's block and between two objects. In none of them may the reader cut the token
         // and take its rest for something else.
         ExpectLevitate(Only(e, "Bad", 0), 1.5f, 6.0f);
         ExpectLevitate(Only(e, "Bad", 1), 1.5f, 6.0f);
       }},
      {"10,000-character string",
       {{"spaces/Bad.space", "Bad\n" + Block(longText, kLevitate) + Block("After", kLevitate)}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "",
       [&](Engine& e) {
         EXPECT_EQ(Only(e, "Bad", 0)->name, longText);
         ExpectLevitate(Only(e, "Bad", 0), 1.5f, 6.0f);
         EXPECT_EQ(Only(e, "Bad", 1)->name, "After");
       }},
      {"LuaComponent block",
       {{"spaces/Bad.space", "Bad\n" + Block("Scripted", "  LuaComponent\n  {\n    m_scriptName std::string \"Spin } {\"\n  }\n" + kLevitate) +
                                 Block("After", kLevitate)}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "No LuaComponent component can be made here",
       [](Engine& e) {
         // The script name holds a closing and an opening brace. Counted as structure, they would
         // end the block in the wrong place and spoil the reading of the Levitate block after it.
         ExpectLevitate(Only(e, "Bad", 0), 1.5f, 6.0f);
         EXPECT_EQ(Only(e, "Bad", 0)->GetComponent(EComponent::LuaComponent), nullptr);
         ExpectLevitate(Only(e, "Bad", 1), 1.5f, 6.0f);
       }},
      {"missing archetype line",
       {{"spaces/Bad.space", "Bad\nGameObject\n{\n  name std::string \"NoArch\"\n" + kLevitate + "}\n" +
                                 Block("After", kLevitate)}},
       [](Engine& e) { e.LoadSpace("Bad"); },
       "",
       [](Engine& e) {
         EXPECT_EQ(Only(e, "Bad", 0)->name, "NoArch");
         ExpectLevitate(Only(e, "Bad", 0), 1.5f, 6.0f);
         EXPECT_EQ(Only(e, "Bad", 1)->name, "After");
       }},
      {"unsafe level name",
       {},
       [](Engine& e) { e.LoadLevel("../x"); },
       "Invalid level name: ../x",
       [](Engine& e) { EXPECT_EQ(e.GetCurrentLevelName(), "Good"); }},
      {"unsafe space names",
       {{"levels/L.level", "../../escape\nsub/dir\nBad\n"},
        {"spaces/Bad.space", "..\\evil\n" + Block("B", kLevitate)}},
       [](Engine& e) {
         // Names that would lead out of their folders are tried on several ways in: the level's
         // list, saving a level, saving a space and making a new level. NewLevel must refuse
         // before it changes anything, so L is still the current level below.
         e.LoadLevel("L");
         EXPECT_FALSE(e.SaveLevel("../x"));
         EXPECT_FALSE(e.SaveSpace(e.AddGameSpace("Fine"), "../../outside"));
         e.NewLevel("../y");
       },
       "Invalid space name",
       [](Engine& e) {
         EXPECT_EQ(e.GetGameSpace("..\\evil"), nullptr);
         EXPECT_EQ(e.GetCurrentLevelName(), "L");
       }},
      {"unsafe archetype names",
       {{"spaces/Bad.space", "Bad\nGameObject\n{\n  name std::string \"A\"\n  archetype std::string \"../a\"\n}\n"}},
       [](Engine& e) {
         e.LoadSpace("Bad");
         EXPECT_EQ(e.CreateObjectFromArchetype(e.GetGameSpace("Bad"), "../../a"), nullptr);
         e.SetArchetype(Only(e, "Bad"), "ignored");
       },
       "Invalid archetype name: ../a",
       [](Engine& e) { EXPECT_FALSE(e.HasArchetype("../a")); }},
  };

  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A good level first, so that the bad input has something to spoil.
    Put("levels/Good.level", "Good\n");
    Put("spaces/Good.space", kGoodSpace);
    m_engine->LoadLevel("Good");
    ASSERT_NE(m_engine->GetGameSpace("Good"), nullptr);
    for (const auto& [rel, text] : c.files) Put(rel, text);

    TestSupport::CaptureFd err(2);
    c.action(*m_engine);
    const std::string reports = err.Stop();
    // An empty report means that none is required, not that the output must be empty.
    if (*c.report) {
      EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
    }
    c.check(*m_engine);

    // A good file read after it in the same run parses correctly.
    m_engine->LoadLevel("Good");
    ASSERT_EQ(m_engine->GetGameSpaces().size(), 1u);
    Core::GameObject* keeper = Only(*m_engine, "Good");
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->name, "Keeper");
    ExpectLevitate(keeper, 0.25f, 4.0f);
    // Rows share the names L.level and Bad.space, so a file left over could stand in for one that
    // a later row leaves out.
    for (const auto& [rel, text] : c.files) fs::remove(Data(rel));
  }
  // A name such as ../../escape, followed from content/data/spaces, would land in content. This
  // looks for such files over the whole run folder outside content/data.
  EXPECT_EQ(FilesOutsideData(m_dir.Path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------- levels

TEST_F(CoreTest, NewLevelNeverEmptiesAnExistingFileAndRemovesTheCurrentSpaces) {
  Put("levels/Old.level", "Kept\n");
  GameSpace* space = m_engine->AddGameSpace("Current");
  space->CreateEmptyObject()->AddComponent(space->CreateComponent(EComponent::Renderable));
  m_engine->NewLevel("Old");
  EXPECT_EQ(Slurp("levels/Old.level"), "Kept\n");
  EXPECT_TRUE(m_engine->GetGameSpaces().empty());
  EXPECT_EQ(m_engine->GetGameSpace("Current"), nullptr);
  // The order counts: OnRemove runs while the component still exists, and each of the two happens
  // once. The fixture cleared the log before the test, so nothing else stands in it.
  EXPECT_EQ(coretest::EventLog(), "remove 8;destroy 8;");
  EXPECT_EQ(m_engine->GetCurrentLevelName(), "Old");

  // A suffix given with the name is not added a second time in the file name, while the level's
  // name keeps it as given.
  m_engine->NewLevel("Fresh.level");
  EXPECT_TRUE(fs::exists(Data("levels/Fresh.level")));
  EXPECT_FALSE(fs::exists(Data("levels/Fresh.level.level")));
  EXPECT_EQ(m_engine->GetCurrentLevelName(), "Fresh.level");
}

// ---------------------------------------------------------------- entries kept

namespace {

// A space whose objects hold entries this program cannot make (kinds
// without a creator here, a second block of one kind, entries nobody
// knows, braces inside quoted texts), laid out as the writer lays out a
// space.
const std::string kKeptLamp =
    "GameObject\n"
    "{\n"
    "  name std::string \"Lamp\"\n"
    "  archetype std::string \"\"\n"
    "  colour float4\n"
    "  {\n"
    "    x float 1.000000\n"
    "  }\n"
    "  BoxCollider\n"
    "  {\n"
    "    m_Box Box\n"
    "    {\n"
    "      m_HalfExtents float4\n"
    "      {\n"
    "        x float 1.000000\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 1.500000\n"
    "    m_speed float 6.000000\n"
    "  }\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 9.000000\n"
    "    m_speed float 9.000000\n"
    "  }\n"
    "  Wobble\n"
    "  {\n"
    "    Levitate\n"
    "    {\n"
    "    }\n"
    "  }\n"
    "  SoundEmitter\n"
    "  {\n"
    "    m_event std::string \"Hum }\"\n"
    "  }\n"
    "  LuaComponent\n"
    "  {\n"
    "    m_scriptName std::string \"Spin } {\"\n"
    "  }\n"
    "}\n";
// Built from kKeptLamp, which must stay above it: both are globals initialised at run time, and
// within one source file these are initialised in the order they are written. The second object
// has nothing but an empty block of a kind that cannot be made.
const std::string kKeptSpace = "Keep\n" + kKeptLamp +
                               "GameObject\n"
                               "{\n"
                               "  name std::string \"Bare\"\n"
                               "  archetype std::string \"\"\n"
                               "  SoundEmitter\n"
                               "  {\n"
                               "  }\n"
                               "}\n";

// Replaces the first match only. Without a match the text comes back unchanged and no error is
// raised, so callers must give text that is really there.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Reading a space keeps what it could not make, and a save writes it back
// where it stood: byte for byte without edits, around the edits with them.
TEST_F(CoreTest, SavingWritesBackEveryEntryReadingCouldNotMake) {
  const struct {
    const char* what;
    std::function<void(Engine&)> edit;
    std::string expected;
  } rows[] = {
      {"no edit", [](Engine&) {}, kKeptSpace},
      {"a value and a name edited",
       [](Engine& e) {
         GameSpace* space = e.GetGameSpace("Keep");
         // This is the Levitate made from the first block, with speed 6. The second block, with 9,
         // is kept as text and has no component, so the edit cannot reach it.
         space->GetObjectAt(0)->GetComponent<Levitate>(EComponent::Levitate)->m_speed = 2.0f;
         space->GetObjectAt(1)->SetName("Plain");
       },
       Replaced(Replaced(kKeptSpace, "m_speed float 6.000000", "m_speed float 2.000000"), "\"Bare\"",
                "\"Plain\"")},
      {"the object copied",
       [](Engine& e) {
         GameSpace* space = e.GetGameSpace("Keep");
         const Handle lamp = space->GetObjectAt(0)->m_handle;
         // The object left of the arrow is made before the argument is worked out, so the lamp is
         // looked up by its handle after the new object exists, not through a pointer taken
         // earlier. The copy must bring the kept text along, so the lamp's whole block is expected
         // twice.
         space->CreateEmptyObject()->CopyFrom(space->GetGameObject(lamp));
       },
       kKeptSpace + kKeptLamp},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Put("levels/Keep.level", "Keep\n");
    Put("spaces/Keep.space", kKeptSpace);
    TestSupport::CaptureFd err(2);
    m_engine->LoadLevel("Keep");
    const std::string reports = err.Stop();
    for (const char* report :
         {"Unknown entry \"colour\" in the block of object \"Lamp\" is kept as read.",
          "No BoxCollider component can be made here; its block is kept as read.",
          "A second Levitate block in object \"Lamp\" is kept as read.",
          "Unknown entry \"Wobble\" in the block of object \"Lamp\" is kept as read.",
          "No SoundEmitter component can be made here; its block is kept as read.",
          "No LuaComponent component can be made here; its block is kept as read."})
      EXPECT_NE(reports.find(report), std::string::npos) << reports;
    ASSERT_NE(m_engine->GetGameSpace("Keep"), nullptr);
    ExpectLevitate(Only(*m_engine, "Keep", 0), 1.5f, 6.0f);
    row.edit(*m_engine);
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
    EXPECT_EQ(Slurp("spaces/Keep.space"), row.expected);
    EXPECT_EQ(Slurp("levels/Keep.level"), "Keep\n");
  }
}

// ---------------------------------------------------------------- values and text a save would lose

// A vector's block is the vector's: the members after it in its component's
// block, and the objects after that, read as they stand.
TEST_F(CoreTest, AVectorInAComponentReadsWholeWhereverItStands) {
  // The vector comes before the other members, which is not the order of registration. A reader
  // that mistook the vector's closing brace for the component's would lose m_nValue and m_tag and
  // read the next object wrongly.
  const std::string stats = "  Stats\n  {\n    m_list std::vector<int> count = 2\n    {\n      int 1\n      int 2\n    }\n"
                            "    m_nValue int 5\n    m_tag std::string \"t\"\n  }\n";
  Put("levels/Vec.level", "Vec\n");
  Put("spaces/Vec.space", "Vec\n" + Block("Counter", stats) + Block("Next", kLevitate));
  TestSupport::CaptureFd err(2);
  m_engine->LoadLevel("Vec");
  EXPECT_EQ(err.Stop(), "");
  ASSERT_NE(m_engine->GetGameSpace("Vec"), nullptr);
  ASSERT_EQ(m_engine->GetGameSpace("Vec")->GetObjectCount(), 2);
  auto* tag = Only(*m_engine, "Vec", 0)->GetComponent<Tagged>(EComponent::Stats);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->m_list, (std::vector<int>{1, 2}));
  EXPECT_EQ(tag->m_nValue, 5);
  EXPECT_EQ(tag->m_tag, "t");
  ExpectLevitate(Only(*m_engine, "Vec", 1), 1.5f, 6.0f);
}

// A component block read on its own (no object to keep text on): what it
// cannot read is said and passed over.
TEST_F(CoreTest, AComponentReadOnItsOwnSaysWhatItCannotRead) {
  GameSpace* space = m_engine->AddGameSpace("Loose");
  // Two entries that cannot be read stand before a good one: an unknown member with a block of its
  // own and a float written as a text. The line Next marks where reading has to stop.
  Put("loose.txt", "Levitate\n{\n  m_bogus float4\n  {\n    x float 1.0\n  }\n  m_offsetRange std::string \"x\"\n"
                   "  m_speed float 3.0\n}\nNext\n");
  File file;
  file.Open(Data("loose.txt").c_str(), File::ReadMode);
  TestSupport::CaptureFd err(2);
  auto* lev = static_cast<Levitate*>(m_engine->CreateComponentFromFile(&file, space));
  const std::string reports = err.Stop();
  ASSERT_NE(lev, nullptr);
  EXPECT_FLOAT_EQ(lev->m_speed, 3.0f);
  EXPECT_FLOAT_EQ(lev->m_offsetRange, 0.0f);
  EXPECT_NE(reports.find("loose.txt: unknown member \"m_bogus\" in the Levitate block is not read."),
            std::string::npos)
      << reports;
  EXPECT_NE(reports.find("loose.txt: member \"m_offsetRange\" in the Levitate block is written as \"std::string\", "
                         "not float; it keeps its value, and the line is not read."),
            std::string::npos)
      << reports;
  std::string next;
  // The block must be used up through its closing brace and no further, so the next token from the
  // same file is the one behind it.
  Serializer::ReadToken(&file, next);
  EXPECT_EQ(next, "Next");
}

// A number that does not fit its member (not a finite number, out of its
// range) is a failed read of that member: one report naming the file, the
// object and the member; the member keeps its default, and a save writes
// that, never the text read.
TEST_F(CoreTest, ANumberThatDoesNotFitItsMemberIsAFailedReadOfThatMember) {
  GameSpace* arena = m_engine->AddGameSpace("Arena");
  Core::GameObject* crate = AddObject(arena, "Crate", "", 1.0f);
  auto* lev = static_cast<Levitate*>(arena->CreateComponent(EComponent::Levitate));
  lev->m_offsetRange = 0.5f;
  lev->m_speed = 2.0f;
  crate->AddComponent(lev);
  auto* tag = static_cast<Tagged*>(arena->CreateComponent(EComponent::Stats));
  tag->m_nValue = 7;
  crate->AddComponent(tag);
  AddObject(arena, "Next", "", 2.0f);
  ASSERT_TRUE(m_engine->SaveLevel("Arena"));
  const std::string good = Slurp("spaces/Arena.space");
  // Replaced does nothing when the text is absent, so this makes sure that the row for the
  // translation really changes the file.
  ASSERT_NE(good.find("        x float 1.000000\n"), std::string::npos) << good;  // the translation's x

  // 1e39 is well formed as text but above the largest float, about 3.4e38. 2147483648 is one more
  // than the largest 32-bit int, 2147483647. The line saved afterwards has 0 because the component
  // is made anew on loading and keeps its default, not the 2 or 7 of the earlier object.
  const struct {
    const char* line;      // as the good file has it
    const char* bad;       // what stands there instead
    const char* reread;    // the line a save writes afterwards
    const char* report;    // after "content/data/spaces/Arena.space: object \"Crate\", "
  } rows[] = {
      {"m_speed float 2.000000", "m_speed float nan", "m_speed float 0.000000",
       "Levitate.m_speed: \"nan\" is not a finite number; the member keeps its value."},
      {"m_speed float 2.000000", "m_speed float inf", "m_speed float 0.000000",
       "Levitate.m_speed: \"inf\" is not a finite number"},
      {"m_speed float 2.000000", "m_speed float 1e39", "m_speed float 0.000000",
       "Levitate.m_speed: \"1e39\" is not a finite number"},
      {"m_nValue int 7", "m_nValue int 2147483648", "m_nValue int 0",
       "Stats.m_nValue: \"2147483648\" is out of the range of an int"},
      {"        x float 1.000000\n", "        x float -nan\n", "        x float 0.000000\n",
       "Transform.m_position.translation.x: \"-nan\" is not a finite number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bad);
    Put("spaces/Arena.space", Replaced(good, row.line, row.bad));
    TestSupport::CaptureFd err(2);
    m_engine->LoadLevel("Arena");
    const std::string reports = err.Stop();
    const std::string report = std::string("content/data/spaces/Arena.space: object \"Crate\", ") + row.report;
    EXPECT_NE(reports.find(report), std::string::npos) << reports;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;
    ASSERT_EQ(Only(*m_engine, "Arena", 1)->name, "Next");
    ASSERT_TRUE(m_engine->SaveLevel("Arena"));
    EXPECT_EQ(Slurp("spaces/Arena.space"), Replaced(good, row.line, row.reread));
    Put("spaces/Arena.space", good);
  }
}

// What reading cannot make into anything is said and kept, and a save writes
// it back where it stood: text between the objects of a space file, a member
// a component's class lacks, a member whose value is written as another type
// (in an object's block or a component's), and an entry whose quote is
// never closed, which ends at the end of its line and so leaves the next
// object's lines to that object.
TEST_F(CoreTest, SavingKeepsWhatReadingCouldNotRead) {
  const std::string lamp = Block("Lamp", kLevitate);
  const std::string crate =
      "GameObject\n{\n  name std::string \"Crate\"\n  archetype std::string \"Crate\"\n" + kLevitate + "}\n";
  const std::string levitateWith = "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_speed float 6.000000\n";
  const struct {
    const char* what;
    std::string read;   // the space file
    // Often the same as read. It differs where an entry cannot stay in place: text kept in a
    // component's block goes behind the members the writer knows, so m_wobble, read between the
    // two members, is saved after m_speed. A member written as another type appears twice, first
    // with its default and then as the kept line.
    std::string saved;  // what a save writes
    const char* report;
  } rows[] = {
      {"a block between two objects",
       "Keep\n" + lamp + "Note\n{\n  text std::string \"hi\"\n}\n" + crate,
       "Keep\n" + lamp + "Note\n{\n  text std::string \"hi\"\n}\n" + crate,
       "content/data/spaces/Keep.space: unknown entry \"Note\" between the objects of space Keep is kept as read."},
      {"a line before the first object", "Keep\n# lamps first\n" + lamp + crate,
       "Keep\n# lamps first\n" + lamp + crate, "unknown entry \"#\" between the objects of space Keep"},
      {"an unknown member at the end of a component's block",
       "Keep\n" + Block("Lamp", levitateWith + "    m_wobble float 2.000000\n  }\n") + crate,
       "Keep\n" + Block("Lamp", levitateWith + "    m_wobble float 2.000000\n  }\n") + crate,
       "content/data/spaces/Keep.space: unknown member \"m_wobble\" in the Levitate block of object \"Lamp\" is "
       "kept as read."},
      {"an unknown member inside a component's block, with a block of its own",
       "Keep\n" +
           Block("Lamp", "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_wobble float4\n    {\n"
                         "      x float 1.000000\n    }\n    m_speed float 6.000000\n  }\n") +
           crate,
       "Keep\n" + Block("Lamp", levitateWith + "    m_wobble float4\n    {\n      x float 1.000000\n    }\n  }\n") +
           crate,
       "unknown member \"m_wobble\" in the Levitate block of object \"Lamp\" is kept as read."},
      {"a component's member written as another type",
       "Keep\n" +
           Block("Lamp", "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_speed std::string \"fast\"\n  }\n") +
           crate,
       "Keep\n" +
           Block("Lamp", "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_speed float 0.000000\n"
                         "    m_speed std::string \"fast\"\n  }\n") +
           crate,
       "content/data/spaces/Keep.space: member \"m_speed\" in the Levitate block of object \"Lamp\" is written as "
       "\"std::string\", not float; it keeps its value, and the line is kept as read."},
      {"an object's member written as another type",
       "Keep\nGameObject\n{\n  name float 3\n  archetype std::string \"\"\n" + kLevitate + "}\n" + crate,
       "Keep\nGameObject\n{\n  name std::string \"\"\n  archetype std::string \"\"\n  name float 3\n" + kLevitate +
           "}\n" + crate,
       "content/data/spaces/Keep.space: member \"name\" of object \"\" is written as \"float\", not std::string"},
      {"an unknown entry whose quote is never closed",
       "Keep\n" + Block("Lamp", "  colour std::string \"red\n" + kLevitate) + crate,
       "Keep\n" + Block("Lamp", "  colour std::string \"red\n" + kLevitate) + crate,
       "Unknown entry \"colour\" in the block of object \"Lamp\" is kept as read."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Put("levels/Keep.level", "Keep\n");
    Put("spaces/Keep.space", row.read);
    TestSupport::CaptureFd err(2);
    m_engine->LoadLevel("Keep");
    const std::string reports = err.Stop();
    EXPECT_NE(reports.find(row.report), std::string::npos) << reports;
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;
    GameSpace* space = m_engine->GetGameSpace("Keep");
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(space->GetObjectCount(), 2);
    // The next object is read whole.
    Core::GameObject* next = Only(*m_engine, "Keep", 1);
    // The second object proves where the kept entry ended. With the unclosed quote, a reader that
    // searched on for a closing one would find it in this object's name line and swallow the
    // object's start.
    EXPECT_EQ(next->name, "Crate");
    EXPECT_EQ(next->archetype, "Crate");
    ExpectLevitate(next, 1.5f, 6.0f);
    TestSupport::CaptureFd saveErr(2);
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
    EXPECT_EQ(saveErr.Stop(), "");
    EXPECT_EQ(Slurp("spaces/Keep.space"), row.saved);
  }
}

// Text kept inside a component's block goes with the component, and text
// kept between objects outlives the object it followed.
TEST_F(CoreTest, KeptTextFollowsWhatItStoodIn) {
  const std::string levitateWith =
      "  Levitate\n  {\n    m_offsetRange float 1.500000\n    m_speed float 6.000000\n    m_wobble float 2.000000\n  }\n";
  Put("levels/Keep.level", "Keep\n");
  Put("spaces/Keep.space", "Keep\n" + Block("Lamp", levitateWith) + "Note 1\n" + Block("Crate", kLevitate));
  TestSupport::CaptureFd err(2);
  m_engine->LoadLevel("Keep");
  GameSpace* space = m_engine->GetGameSpace("Keep");
  ASSERT_NE(space, nullptr);
  // Removed and added again: the new Levitate has none of the old block's text.
  space->GetObjectAt(0)->RemoveComponent(EComponent::Levitate);
  // The new component starts from defaults, so zeros are expected, and m_wobble is gone with the
  // component it was read for. Note 1 belongs to the space and stays.
  space->GetObjectAt(0)->AddComponent(space->CreateComponent(EComponent::Levitate));
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  EXPECT_EQ(Slurp("spaces/Keep.space"),
            "Keep\n" + Block("Lamp", "  Levitate\n  {\n    m_offsetRange float 0.000000\n    m_speed float 0.000000\n  }\n") +
                "Note 1\n" + Block("Crate", kLevitate));
  // The note's object is gone: the note goes last.
  space->GetObjectAt(0)->Destroy();
  space->DestroyDeadObjects();
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  err.Stop();
  // Note 1 stood behind Lamp, whose place is gone. It is still written, now at the end after
  // Crate, rather than being dropped with the object.
  EXPECT_EQ(Slurp("spaces/Keep.space"), "Keep\n" + Block("Crate", kLevitate) + "Note 1\n");
}

// An object the space has no room for can be neither made nor kept: the
// space is then never written, with one report naming what it lacks, and
// its file stays as it was.
TEST_F(CoreTest, ASpaceReadWithoutSomeOfItsBlocksIsNotSaved) {
  std::string text = "Big\n";
  for (int i = 0; i < HandleTable::kMaxEntries + 2; ++i)
    text += "GameObject\n{\n  name std::string \"O" + std::to_string(i) + "\"\n  archetype std::string \"\"\n}\n";
  Put("levels/Big.level", "Big\n");
  Put("spaces/Big.space", text);
  TestSupport::CaptureFd err(2);
  m_engine->LoadLevel("Big");
  GameSpace* big = m_engine->GetGameSpace("Big");
  ASSERT_NE(big, nullptr);
  // Worked out from what was loaded instead of taken as 2, because the space may hold fewer
  // objects than the table has entries. The report has to name this exact number.
  const int missing = HandleTable::kMaxEntries + 2 - big->GetObjectCount();
  ASSERT_GT(missing, 0);
  // Three ways to write the space are tried: its own level, another level name and the space
  // alone. The refusal hangs on the space and not on the target, so a new file name does not lift
  // it.
  EXPECT_FALSE(m_engine->SaveLevel("Big"));
  EXPECT_FALSE(m_engine->SaveLevel("Elsewhere"));
  EXPECT_FALSE(m_engine->SaveSpace(big, "Big"));
  const std::string reports = err.Stop();
  const std::string report = "Space Big was read without " + std::to_string(missing) +
                             " blocks (GameObject); it is not saved, so nothing is lost";
  EXPECT_NE(reports.find(report), std::string::npos) << reports.substr(0, 2000);
  // (Not EXPECT_EQ: a failure would print the difference of 16,000 lines.)
  EXPECT_TRUE(Slurp("spaces/Big.space") == text) << "the space file changed";
  EXPECT_EQ(Slurp("levels/Big.level"), "Big\n");
  // The refusal comes before the level file is made, so no level is left behind that lists a space
  // which was not written.
  EXPECT_FALSE(fs::exists(Data("levels/Elsewhere.level")));
}

TEST_F(CoreTest, SaveLevelRefusesSpacesWithEmptyOrSharedNames) {
  // Two spaces called Same would write to one file, and the second would overwrite the first; a
  // space without a name has no file to go to.
  for (const char* second : {"Same", ""}) {
    SCOPED_TRACE(second);
    m_engine->NewLevel("Scratch");
    m_engine->AddGameSpace("Same");
    m_engine->AddGameSpace(second);
    TestSupport::CaptureFd err(2);
    EXPECT_FALSE(m_engine->SaveLevel("Named"));
    EXPECT_NE(err.Stop().find("Failed to save a level?"), std::string::npos);
    EXPECT_FALSE(fs::exists(Data("levels/Named.level")));
    // Same.space is missing too, although its name alone would do for a file: the names are
    // checked before the first file is written.
    EXPECT_FALSE(fs::exists(Data("spaces/Same.space")));
  }
}

// ---------------------------------------------------------------- failed saves

namespace {

// Runs the save in a child process under the given restriction; returns
// the child's exit status (0: the save reported failure).
int InChild(const std::function<void()>& restrict, const std::function<bool()>& save) {
  // fork copies text still waiting in stdio buffers. Flushing first keeps the child from holding
  // output that could be printed a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    restrict();
    // _exit skips destructors and exit handlers, so the child does not clean up the scratch folder
    // the parent still uses. The status is turned round: 0 when the save returned false, 1 when it
    // succeeded.
    _exit(save() ? 1 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // 100 stands for a child that ended by a signal, so a crash cannot pass for a save that reported
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST_F(CoreTest, AFailedSaveLeavesTheOldFilesIntact) {
  BuildTwoSpaces(*m_engine);
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const std::map<std::string, std::string> old = {
      {"levels/Keep.level", Slurp("levels/Keep.level")},
      {"spaces/First.space", Slurp("spaces/First.space")},
      {"spaces/Second.space", Slurp("spaces/Second.space")}};
  // Change what would be written.
  m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "Changed";
  auto unchanged = [&] {
    for (const auto& [rel, text] : old) EXPECT_EQ(Slurp(rel), text) << rel;
    EXPECT_EQ(TemporaryFiles(m_dir.Path()), std::vector<std::string>{});
  };

  {
    SCOPED_TRACE("a directory where the level file goes");
    // Just the level file is blocked here, while the files of both spaces could be written. Their
    // old text must survive all the same, so failing at the level file after the spaces were
    // replaced would not do.
    fs::create_directories(Data("levels/Keep2.level"));
    TestSupport::CaptureFd err(2);
    EXPECT_FALSE(m_engine->SaveLevel("Keep2"));
    EXPECT_NE(err.Stop().find("Failed to save a level? content/data/levels/Keep2.level"),
              std::string::npos);
    unchanged();
    EXPECT_TRUE(fs::is_directory(Data("levels/Keep2.level")));
  }
  {
    SCOPED_TRACE("a directory where a space file goes");
    // The old file is set aside and put back before the comparison, since unchanged reads it at
    // its usual path. fs::remove deletes a folder only if it is empty, so it would throw if the
    // save had left something inside.
    fs::rename(Data("spaces/Second.space"), Data("second.bak"));
    fs::create_directories(Data("spaces/Second.space"));
    TestSupport::CaptureFd err(2);
    EXPECT_FALSE(m_engine->SaveLevel("Keep"));
    err.Stop();
    fs::remove(Data("spaces/Second.space"));
    fs::rename(Data("second.bak"), Data("spaces/Second.space"));
    unchanged();
  }
  {
    SCOPED_TRACE("writes that fail (file size limit)");
    TestSupport::CaptureFd err(2);
    const int status = InChild(
        [] {
          // Writing past the file size limit raises SIGXFSZ, which ends the process by default.
          // With the signal ignored the write fails with an error instead, which the save can
          // report. The limit of 200 bytes is set in the child, so the parent can still write its
          // own files.
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit = {200, 200};
          setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] { return m_engine->SaveLevel("Keep"); });
    err.Stop();
    EXPECT_EQ(status, 0);
    unchanged();
  }
  {
    SCOPED_TRACE("an unwritable folder");
    // When the child drops to another user it must still be able to pass through these folders and
    // read in them; otherwise it would fail for a reason other than the missing write permission.
    for (const fs::path& p : {m_dir.Path(), m_dir.Path() / "content", Data("")})
      fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(Data("spaces"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    TestSupport::CaptureFd err(2);
    const int status = InChild(
        [] {
          // Root ignores permission bits, so the restriction would have no effect. The group is
          // changed before the user, because a process that has given up root may no longer change
          // its group. A status of 99 tells a failed change from either result of the save.
          if (geteuid() == 0) {  // root writes anywhere: drop to nobody
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
          }
        },
        [&] { return m_engine->SaveLevel("Keep"); });
    err.Stop();
    // Given back before the checks, so that the folder can be changed again when the scratch
    // folder is cleared away.
    fs::permissions(Data("spaces"), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(status, 0);
    unchanged();
  }
}
