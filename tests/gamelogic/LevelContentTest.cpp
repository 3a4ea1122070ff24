// The six arenas as the game loads them: the rules every arena keeps (one
// table over the six), that they are closed, that the spawns are fair,
// which component kinds each uses, what loading them reports, and that the
// committed files are what mklevels writes and what the engine would save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "Core/types/transform/Transform.h"
#include "GameFixture.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "physics/Colliders.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;
using Core::GameObject;

// One row per shipped arena. The name serves as level name, as space name and as the stem of the
// .space file, so all three must agree. Only TheKindsEachLevelUses reads extraKinds; the other
// tests walk the names.
struct LevelRow {
  const char* name;
  std::set<std::string> extraKinds;
};

// The kinds each level must use, not merely may use: the sets are compared for equality, so a
// level that drops one of these fails just as one that adds a kind.
const std::set<std::string> kEveryLevelKinds = {
    "Transform", "RigidBody", "BoxCollider", "SphereCollider", "GravityEffect", "Renderable", "PointLight",
    "EmissiveComponent", "Fade", "ParticleSystem", "PlayerController", "Timer", "Stats", "Flag"};

const LevelRow kLevels[] = {
    {"Level1", {}}, {"Level2", {"Levitate"}}, {"Level3", {}},
    {"Level4", {"Flicker"}}, {"Level5", {}}, {"Level6", {}},
};

// The HUD's colours by list position.
const float4 kColors[4] = {float4(0.2f, 0.4f, 1.0f, 1.0f), float4(0.6f, 0.2f, 1.0f, 1.0f),
                           float4(0.2f, 1.0f, 0.3f, 1.0f), float4(1.0f, 0.15f, 0.15f, 1.0f)};

// An absolute tolerance, applied alike to positions, sizes, colours and unit directions.
constexpr float kTolerance = 1e-4f;

// Null when the object is null, lacks the component or holds one of another type, so callers can
// pass a failed lookup straight in and test just the result.
template <class T>
T* Get(GameObject* o, EComponent kind) {
  return o ? dynamic_cast<T*>(o->GetComponent(kind)) : nullptr;
}

bool Near(float a, float b) { return std::fabs(a - b) <= kTolerance; }
// The w component counts too, so two points with equal x, y and z still differ if one has w 0 and
// the other w 1.
bool Near(const float4& a, const float4& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}

std::string Str(const float4& v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
  return s.str();
}

// Reads from the game's own folder, not from the fixture's run folder, so the text stays the
// committed one even after a test has saved a level.
std::string SpaceText(const std::string& level) {
  return TestSupport::ReadFile(TestSupport::GameDir() / "content/data/spaces" / (level + ".space"));
}

// Component kinds used by a space file: the block names one level inside
// an object.
std::map<std::string, int> KindsInFile(const std::string& text) {
  std::map<std::string, int> kinds;
  std::istringstream in(text);
  std::string line;
  // A component's name is a line with exactly two leading spaces and no space after them. "
  // Renderable" counts as Renderable, "  name std::string ..." is a property of the object, and "
  // m_IsVisible bool true" is indented too deep. Repeated blocks add up, which the loading test
  // needs for its counts.
  while (std::getline(in, line))
    if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ' &&
        line.find(' ', 2) == std::string::npos && line != "  {" && line != "  }")
      ++kinds[line.substr(2)];
  return kinds;
}

// World-space corners worked out once, with the object kept for ray tests and failure messages.
// The pointer is borrowed from the loaded space, so an Arena has to be built afresh after each
// Load.
struct Box {
  GameObject* object;
  float4 min, max;
};

// A loaded arena: its space and its pieces.
class Arena {
 public:
  // A single pass sorts the objects. The players keep the order of the space's object list, and
  // the rules test relies on that order to match player k with pad k.
  explicit Arena(GameSpace* space) : m_space(space) {
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      GameObject* o = space->GetObjectAt(i);
      auto* body = Get<Physics::RigidBody>(o, EComponent::RigidBody);
      auto* box = Get<Physics::BoxCollider>(o, EComponent::BoxCollider);
      auto* t = Get<Core::Transform>(o, EComponent::Transform);
      // Bodies that move are left out, so they neither block the rays of Cast nor count as walls
      // in the overlap test.
      if (body && body->IsStatic() && box && t) {
        // Centre plus and minus half extents ignores rotation, which holds because
        // EveryArenaKeepsTheRules demands an identity rotation of each static. A centre at y 4
        // with half extent 0.5 spans 3.5 to 4.5.
        const float4 c = *t->GetTranslation(), h = box->m_Box.m_HalfExtents;
        statics.push_back({o, c - h, c + h});
      }
      if (Get<GameLogic::PlayerController>(o, EComponent::PlayerController)) players.push_back(o);
    }
  }

  // The nearest static hit along the ray, or -1.
  float Cast(const float4& origin, const float4& direction) const {
    Physics::Ray ray;
    ray.origin = origin;
    ray.direction = direction;
    // -1 doubles as "nothing hit yet", so the first hit is taken whatever its distance and later
    // ones only when nearer. A hit at distance 0 is still a hit, hence the callers' test for >= 0.
    float best = -1.0f;
    for (const Box& b : statics) {
      float t = 0.0f;
      // A negative t lies behind the origin and is dropped. Callers pass directions of length 1,
      // so that t can be compared with lengths such as 8 or 1.1.
      if (Physics::RayTestBox(ray, b.object->GetComponent(EComponent::BoxCollider), t) && t >= 0.0f &&
          (best < 0.0f || t < best))
        best = t;
    }
    return best;
  }

  GameSpace* m_space;
  std::vector<Box> statics;
  std::vector<GameObject*> players;
};

// Dereferences without a check: the object must exist and have a Transform.
float4 Translation(GameObject* o) { return *Get<Core::Transform>(o, EComponent::Transform)->GetTranslation(); }

class LevelContent : public GameTest {
 protected:
  // Loads the level through the game's level command.
  GameSpace* Load(const std::string& name) {
    Text("ChangeLevel " + name);
    return Space(name);
  }
};

TEST_F(LevelContent, EveryArenaKeepsTheRules) {
  Start();
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    GameSpace* space = Load(row.name);
    // The level loaded before must be gone, leaving the new space alone. A failure ends the whole
    // test, since the checks below would look at the wrong space.
    ASSERT_EQ(SpaceNames(), std::vector<std::string>{row.name});
    Arena arena(space);
    const int objects = space->GetObjectCount();
    EXPECT_GE(objects, 60);
    EXPECT_LE(objects, 150);
    EXPECT_LE(arena.statics.size(), 120u);

    std::set<std::string> names;
    int timers = 0, balls = 0;
    for (int i = 0; i < objects; ++i) {
      GameObject* o = space->GetObjectAt(i);
      // Every object is named, once, but the spawn pads: a named glowing
      // object is decor, which the match recolours with the leader's colour.
      if (o->archetype == "SpawnPad") {
        EXPECT_TRUE(o->name.empty()) << o->name;
      } else {
        EXPECT_FALSE(o->name.empty());
        EXPECT_TRUE(names.insert(o->name).second) << "two objects named " << o->name;
      }
      // Names are counted here and required to occur exactly once after the loop, which also makes
      // the lookup of "Light" by name below unambiguous.
      if (o->name == "Timer") {
        ++timers;
        EXPECT_NE(o->GetComponent(EComponent::Timer), nullptr);
      }
      if (o->name == "Light") ++balls;
      auto* t = Get<Core::Transform>(o, EComponent::Transform);
      ASSERT_NE(t, nullptr) << o->name;
      // Exact, not near: positions are subtracted and compared with all four components, so a
      // stray w would leak into distances and directions.
      EXPECT_EQ(t->GetTranslation()->w, 0.0f) << o->name;
      EXPECT_EQ(t->GetScale()->w, 0.0f) << o->name;
      const quaternion& q = *t->GetRotation();
      EXPECT_TRUE(Near(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f)) << o->name;
    }
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(balls, 1);

    // Statics and players: axis-aligned boxes whose scale is their size.
    std::vector<GameObject*> boxed = arena.players;
    for (const Box& b : arena.statics) boxed.push_back(b.object);
    for (GameObject* o : boxed) {
      auto* t = Get<Core::Transform>(o, EComponent::Transform);
      // Half extents (0.5, 1, 0.5) call for a scale of (1, 2, 1), so that what is drawn and what
      // collides have the same size.
      const float4 size = Get<Physics::BoxCollider>(o, EComponent::BoxCollider)->m_Box.m_HalfExtents * 2.0f;
      EXPECT_TRUE(Near(*t->GetScale(), size)) << o->name << " scale " << Str(*t->GetScale());
      const quaternion& q = *t->GetRotation();
      EXPECT_TRUE(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f) << o->name;
    }
    for (const Box& b : arena.statics) {
      if (b.object->archetype == "SpawnPad") continue;
      const float4 size = b.max - b.min;
      // The thinnest side decides. Spawn pads are exempt, being skipped just above.
      EXPECT_GE(std::min({size.x, size.y, size.z}), 1.0f - kTolerance) << b.object->name;
    }

    // Players 1-4: the first four controllers, pads 0-3, the HUD colours.
    ASSERT_EQ(arena.players.size(), 4u);
    GameObject* ball = space->FindObjectByName("Light");
    auto* flag = Get<GameLogic::Flag>(ball, EComponent::Flag);
    // Also covers a missing ball: Get returns null for a null object, and the test ends before
    // Translation(ball) would dereference it.
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(Near(flag->m_startPos, Translation(ball)));
    for (int k = 0; k < 4; ++k) {
      GameObject* p = arena.players[k];
      EXPECT_EQ(p->name, "Player" + std::to_string(k + 1));
      auto* pc = Get<GameLogic::PlayerController>(p, EComponent::PlayerController);
      EXPECT_EQ(pc->m_nGamePadID, k);
      EXPECT_TRUE(Near(pc->m_Color, kColors[k])) << Str(pc->m_Color);
      // Players face the ball along the ground. With the ball at (0, 5, 0) and a player at (10, 1,
      // 0), the difference (-10, 4, 0) flattens to (-10, 0, 0) and the expected forward is (-1, 0,
      // 0).
      float4 toBall = flag->m_startPos - Translation(p);
      toBall.y = 0.0f;
      EXPECT_TRUE(Near(pc->m_DefaultForward, toBall.GetNormalized())) << p->name;
      auto* stats = Get<GameLogic::Stats>(p, EComponent::Stats);
      ASSERT_NE(stats, nullptr);
      EXPECT_EQ(stats->m_health, 25);
      EXPECT_TRUE(Near(stats->m_respawnPos, Translation(p)));
      // The death position is the cell's ray origin in EveryArenaAndCellIsClosed, so it follows
      // the same w rule as the placed objects.
      EXPECT_EQ(stats->m_deathPos.w, 0.0f);
      EXPECT_NE(p->GetComponent(EComponent::GravityEffect), nullptr);
    }

    // Headroom: the ceiling is 8 above the highest top a player can reach.
    float ceiling = 1e9f, highest = -1e9f;
    // rfind with position 0 is a prefix test, so every piece whose name starts with "Ceiling"
    // takes part and the lowest underside wins.
    for (const Box& b : arena.statics)
      if (b.object->name.rfind("Ceiling", 0) == 0) ceiling = std::min(ceiling, b.min.y);
    // Cells are out of a living player's reach, and tops level with or above the ceiling's
    // underside, such as the ceiling's own, are nothing to stand on. With the underside at 12, the
    // highest remaining top may be at 4 at most.
    for (const Box& b : arena.statics)
      if (b.object->name.rfind("Cell", 0) != 0 && b.max.y < ceiling - kTolerance)
        highest = std::max(highest, b.max.y);
    EXPECT_GE(ceiling - highest, 8.0f);
  }
}

TEST_F(LevelContent, EveryArenaAndCellIsClosed) {
  Start();
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    Arena arena(Load(row.name));
    std::vector<std::pair<std::string, float4>> origins;
    // Two origins per player: where it spawns and where it waits while dead. Both places must be
    // closed on their own.
    for (GameObject* p : arena.players) {
      origins.emplace_back(p->name + " spawn", Translation(p));
      origins.emplace_back(p->name + " cell", Get<GameLogic::Stats>(p, EComponent::Stats)->m_deathPos);
    }
    for (const auto& origin : origins) {
      SCOPED_TRACE(origin.first);
      for (float height : {0.0f, 1.0f}) {
        const float4 from = origin.second + float4(0.0f, height, 0.0f, 0.0f);
        for (int i = 0; i < 32; ++i) {
          // 32 steps of 11.25 degrees round the circle: i = 0 looks along +x and i = 8 along +z. A
          // gap that falls between two rays goes unnoticed.
          const float a = 6.2831853f * static_cast<float>(i) / 32.0f;
          EXPECT_GE(arena.Cast(from, float4(std::cos(a), 0.0f, std::sin(a), 0.0f)), 0.0f)
              << "open towards " << i << "/32 at height " << height;
        }
      }
      EXPECT_GE(arena.Cast(origin.second, float4(0.0f, 1.0f, 0.0f, 0.0f)), 0.0f) << "no ceiling";
      const float down = arena.Cast(origin.second, float4(0.0f, -1.0f, 0.0f, 0.0f));
      EXPECT_GE(down, 0.0f) << "no floor";
      // A player's box reaches 1 below its centre, so this lets it start no more than 0.1 above
      // the floor.
      EXPECT_LE(down, 1.1f);
    }
  }
}

TEST_F(LevelContent, TheSpawnsAreFair) {
  Start();
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    GameSpace* space = Load(row.name);
    Arena arena(space);
    const float4 ball = Translation(space->FindObjectByName("Light"));
    for (size_t i = 0; i < arena.players.size(); ++i) {
      GameObject* p = arena.players[i];
      SCOPED_TRACE(p->name);
      const float4 at = Translation(p);
      const float4 half(0.5f, 1.0f, 0.5f, 0.0f);
      for (const Box& b : arena.statics) {
        // The comparisons are strict, so touching faces do not count: a player centred at y 1 has
        // its underside at 0 and may stand on a floor whose top is 0.
        const bool overlaps = at.x + half.x > b.min.x && at.x - half.x < b.max.x && at.y + half.y > b.min.y &&
                              at.y - half.y < b.max.y && at.z + half.z > b.min.z && at.z - half.z < b.max.z;
        EXPECT_FALSE(overlaps) << "inside " << b.object->name;
      }
      // Shots start 7 ahead of the camera, which sits 1 above the centre.
      float4 toBall = ball - at;
      // Flattened so that a ball higher or lower than the player does not tilt the ray into the
      // floor or ceiling.
      toBall.y = 0.0f;
      toBall.w = 0.0f;
      const float clear = arena.Cast(at + float4(0.0f, 1.0f, 0.0f, 0.0f), toBall.GetNormalized());
      // The 7 units to where a shot starts, plus one to spare; a nearer wall would have shots
      // begin inside or behind it.
      EXPECT_GE(clear, 8.0f);
      // Starting at i + 1 takes each pair once, six pairs for four players. Only the distance
      // along the ground counts: offsets of 12 in x and 12 in z give about 16.97 and pass,
      // whatever the height between them.
      for (size_t j = i + 1; j < arena.players.size(); ++j) {
        const float4 d = Translation(arena.players[j]) - at;
        EXPECT_GE(std::sqrt(d.x * d.x + d.z * d.z), 16.0f) << arena.players[j]->name;
      }
    }
  }
}

TEST(LevelFiles, TheKindsEachLevelUses) {
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    // A copy, so one level's extras do not carry over to the next. Level2 expects the 14 common
    // kinds plus Levitate.
    std::set<std::string> expected = kEveryLevelKinds;
    expected.insert(row.extraKinds.begin(), row.extraKinds.end());
    std::set<std::string> used;
    for (const auto& k : KindsInFile(SpaceText(row.name))) used.insert(k.first);
    EXPECT_EQ(used, expected);
  }
}

TEST(LevelFiles, TheModelsAndTexturesTheLevelsName) {
  const std::set<std::string> models = {"Ball", "Beacon", "Crate", "Floor", "Pillar", "Platform",
                                        "Player", "Slab", "SpawnPad", "Sphere", "Wall"};
  const std::set<std::string> textures = {
      "BallGlow", "BallShell", "BeaconGlow", "Concrete", "CrateNormal", "CrateWood", "FloorTiles",
      "FloorTilesNormal", "NoGlow", "PadGlow", "Periwinkle", "PlatformDeck", "PlatformDeckNormal",
      "PlayerArmor", "PlayerGlow", "TrimGlow", "WallPanels", "WallPanelsNormal", "itstheremixtoemissives"};
  // Gathered over all the levels before comparing, so a name needs just one level to use it, while
  // a name that no level uses any more fails as well.
  std::set<std::string> usedModels, usedTextures;
  for (const LevelRow& row : kLevels) {
    std::istringstream in(SpaceText(row.name));
    std::string member, type, value;
    // Reads word by word rather than by line: a matching member name is followed by its type and
    // its quoted value, and all other words are passed over.
    while (in >> member) {
      const bool isModel = member == "m_ModelName";
      const bool isTexture =
          member == "m_TextureName" || member == "m_NormalTexture" || member == "m_EmissiveTexture";
      if (!isModel && !isTexture) continue;
      in >> type >> value;
      ASSERT_EQ(type, "std::string");
      // Guards the substr below, where size - 2 would wrap round for a shorter word. The value ""
      // has size 2 and yields an empty name, which is in neither list and so fails.
      ASSERT_GE(value.size(), 2u);
      (isModel ? usedModels : usedTextures).insert(value.substr(1, value.size() - 2));
    }
  }
  EXPECT_EQ(usedModels, models);
  EXPECT_EQ(usedTextures, textures);
}

// Without stand-ins: one report per block of a kind nobody can make yet,
// and nothing else; nothing at all once every kind has its creator.
TEST_F(LevelContent, LoadingReportsOnlyTheBlocksWaitingForACreator) {
  Start(false);
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    // Kinds with a creator are not entered at all, so once none is missing the map is empty and
    // any report fails the comparison.
    std::map<std::string, int> expected;
    for (const auto& k : KindsInFile(SpaceText(row.name)))
      if (!engine->GetCreator(EComponentEnum().GetValue(k.first.c_str()))) expected[k.first] = k.second;
    // Captures stderr around the load alone, so that output from starting the game is not taken
    // for a report.
    TestSupport::CaptureFd err(2);
    Load(row.name);
    const std::string text = err.Stop();
    std::map<std::string, int> reported;
    std::istringstream in(text);
    std::string line;
    const std::string head = " : No ", tail = " component can be made here; its block is kept as read.";
    while (std::getline(in, line)) {
      const size_t at = line.find(head);
      // The kind is what stands between head and tail: a line ending in " : No Fade component can
      // be made here; its block is kept as read." counts one for Fade. Lines of any other form
      // fail at once.
      const bool skipped = at != std::string::npos && line.size() > tail.size() &&
                           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
      if (skipped)
        ++reported[line.substr(at + head.size(), line.size() - tail.size() - at - head.size())];
      else
        ADD_FAILURE() << "unexpected report: " << line;
    }
    EXPECT_EQ(reported, expected);
  }
}

TEST(LevelFiles, MklevelsWritesTheCommittedFiles) {
  TestSupport::TempDir out;
  // The quotes keep a temporary path with spaces in one argument for the shell.
  const std::string command =
      std::string(MKLEVELS_PATH) + " --out '" + out.Str() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out.Path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const fs::path rel = fs::relative(entry.path(), out.Path());
    SCOPED_TRACE(rel.string());
    const std::string committed = TestSupport::ReadFile(TestSupport::GameDir() / "content/data" / rel);
    // Compared inside EXPECT_TRUE so that a difference does not print two whole files; the trace
    // names the file.
    EXPECT_TRUE(committed == TestSupport::ReadFile(entry.path())) << "differs from the committed file";
  }
  // The loop checks just the files that were written, so this count is what catches one that
  // mklevels no longer writes.
  EXPECT_EQ(files, 6 * 2 + 12);
}

// Once every kind the levels use has its creator, loading a level and
// saving it gives its files back byte for byte.
TEST_F(LevelContent, SavingALoadedLevelGivesItsFilesBack) {
  Start(false);
  // Each name is stored with a space on both sides, so the search for repeats matches whole names
  // and not a part of a longer one.
  std::string missing;
  for (const LevelRow& row : kLevels)
    for (const auto& k : KindsInFile(SpaceText(row.name)))
      if (!engine->GetCreator(EComponentEnum().GetValue(k.first.c_str())) &&
          missing.find(" " + k.first + " ") == std::string::npos)
        missing += " " + k.first + " ";
  if (!missing.empty()) GTEST_SKIP() << "no creator yet for:" << missing;
  for (const LevelRow& row : kLevels) {
    SCOPED_TRACE(row.name);
    engine->LoadLevel(row.name);
    // Only the level gets the new name. Its space keeps its own, so Level1Saved.level must hold
    // "Level1" and Level1.space is written again in the run folder, where it is compared with the
    // committed text.
    ASSERT_TRUE(engine->SaveLevel(std::string(row.name) + "Saved"));
    const fs::path data = folder.Path() / "content/data";
    EXPECT_EQ(TestSupport::ReadFile(data / "levels" / (std::string(row.name) + "Saved.level")),
              std::string(row.name) + "\n");
    EXPECT_TRUE(TestSupport::ReadFile(data / "spaces" / (std::string(row.name) + ".space")) == SpaceText(row.name));
  }
}

}  // namespace
}  // namespace gametest
