#pragma once
// The level source: what an arena is made of, and the builder the six
// arena descriptions (Arenas.cpp) use. The writer (Writer.cpp) turns an
// arena into the level, space and archetype files exactly as the engine's
// own writer would write them.
//
// Units are about a metre; y is up; an arena's main floor has its top at
// y = 0. Every solid piece is an axis-aligned box whose Transform scale is
// its full size, so a model stretched by that scale exactly fills its
// collider.
#include <string>
#include <vector>

namespace mklevels {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// The players' body: the size of their collider box and of the "Player"
// model's nominal size.
constexpr float kPlayerWidth = 1.0f;
constexpr float kPlayerHeight = 2.0f;
// Spawn pads lie on the floor; players stand this far above them at start.
constexpr float kPadHeight = 0.2f;
constexpr float kPadWidth = 2.0f;
constexpr float kSpawnClearance = 0.05f;
// The ball's home is this far above its floor; its collider's radius.
constexpr float kBallHeight = 1.2f;
constexpr float kBallRadius = 1.0f;
// Holding cells: inside size, and where their row starts (far to the side
// of every arena).
constexpr float kCellInside = 12.0f;
constexpr float kCellHeight = 6.0f;
constexpr float kCellRowX = 100.0f;
constexpr float kCellSpacing = 16.0f;
// A dead player waits this far above its cell's floor (its centre).
constexpr float kDeathHeight = 1.05f;

// The solid pieces, each with its model, textures and glow.
enum class Piece {
  Floor,     // floors
  Wall,      // walls, low cover walls, railings
  Slab,      // ceilings and holding-cell pieces
  Pillar,    // pillars
  Crate,     // crates
  Platform,  // platforms, terraces, dais, balconies, steps
  Beacon,    // lamp posts
  SpawnPad,  // the pads under the spawns
};

struct Solid {
  std::string name;
  Piece piece;
  Vec3 centre;
  Vec3 size;
};

struct Lamp {
  std::string name;
  Vec3 at;
  Color color;
  // Radius and intensity: pools of light in a dark room.
  float range = 22.0f;
  float attenuation = 2.5f;
  bool flicker = false;
  float flickerRange = 0.0f;
  float flickerSpeed = 0.0f;
};

// A floating glowing sphere without a collider.
struct Orb {
  std::string name;
  Vec3 at;
  float levitateRange = 0.0f;
  float levitateSpeed = 0.0f;
};

struct Player {
  Vec3 spawn;  // the centre at start
  Vec3 forward;
  Vec3 death;  // the centre while dead, in the player's holding cell
};

// A match's length, seconds.
constexpr float kMatchTime = 120.0f;

struct Arena {
  std::string name;  // the level's, its space's and its file's name
  std::vector<Solid> solids;
  std::vector<Orb> orbs;
  std::vector<Lamp> lamps;
  std::vector<Player> players;
  Vec3 ballHome;
  float matchTime = kMatchTime;
};

// Builds an arena piece by piece, naming the pieces as it goes.
class ArenaBuilder {
 public:
  explicit ArenaBuilder(std::string name);

  // A rectangular room: floor (top at 0), four walls and a ceiling at the
  // given inside height, with width along x and depth along z.
  void Room(float width, float depth, float height);
  // A box between two corners.
  void Box(Piece piece, const std::string& role, Vec3 min, Vec3 max);
  // A box standing on the floor at y = base, centred at (x, z).
  void Stand(Piece piece, const std::string& role, float x, float z, float base, Vec3 size);
  // A spawn on the floor whose top is at y = floor: its pad and its player,
  // who faces the ball (set the ball first).
  void Spawn(float x, float floor, float z);
  void Ball(float x, float floor, float z);
  void Lamp(float x, float y, float z);
  // Lamps added after this flicker.
  void FlickerLamps(float range, float speed);
  void Orb(float x, float y, float z, float levitateRange, float levitateSpeed);
  // The four holding cells in a row far to the side, one lamp each, and
  // every player's waiting place in its own cell.
  void HoldingCells();
  void MatchTime(float seconds);

  Arena Build();

 private:
  std::string NextName(const std::string& role);

  Arena m_arena;
  std::vector<std::pair<std::string, int>> m_counts;
  bool m_flicker = false;
  float m_flickerRange = 0.0f;
  float m_flickerSpeed = 0.0f;
};

// The six arenas, Level1 to Level6.
std::vector<Arena> BuildArenas();
// Small arenas the tests play matches in (kept under tests/, never shipped).
std::vector<Arena> BuildTestArenas();

// The player colours in list order (the HUD shows the first player blue,
// then purple, green and red).
Color PlayerColor(int index);

// The files, by path below content/data/ ("levels/Level1.level", ...).
struct OutputFile {
  std::string path;
  std::string text;
};
std::vector<OutputFile> WriteArena(const Arena& arena);
std::vector<OutputFile> WriteArchetypes();

}  // namespace mklevels
