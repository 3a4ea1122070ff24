/*
 * Collects boxes, lamps, orbs and players into one Arena held in m_arena and returns a copy of it.
 * Order matters: the ball is placed before the spawns that face it, the spawns before the holding
 * cells that give them a waiting place, and the flicker settings before the lamps that copy them.
 * Room and Stand only work out corners for Box, which names and stores the solid; the holding
 * cells store theirs directly under names of their own. Build comes last, because it recolours the
 * lamps already stored to suit the players already stored.
 */
#include <cmath>

#include "LevelSource.h"

namespace mklevels {

namespace {

// Warm white lamps light the arenas; dim red ones the holding cells.
const Color kLampColor{1.0f, 0.92f, 0.8f, 1.0f};
const Color kCellLampColor{0.5f, 0.05f, 0.05f, 1.0f};
constexpr float kCellLampRange = 12.0f;
// Walls and slabs are this thick.
constexpr float kThickness = 1.0f;

Vec3 Centre(Vec3 min, Vec3 max) {
  return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
}

Vec3 Size(Vec3 min, Vec3 max) { return {max.x - min.x, max.y - min.y, max.z - min.z}; }

}  // namespace

// The mask wraps the index into the table: 4 gives blue again, and 5 gives 5 & 3 = 1, purple.
Color PlayerColor(int index) {
  static const Color kColors[4] = {
      {0.2f, 0.4f, 1.0f, 1.0f},    // blue
      {0.6f, 0.2f, 1.0f, 1.0f},    // purple
      {0.2f, 1.0f, 0.3f, 1.0f},    // green
      {1.0f, 0.15f, 0.15f, 1.0f},  // red
  };
  return kColors[index & 3];
}

ArenaBuilder::ArenaBuilder(std::string name) { m_arena.name = std::move(name); }

// Each role counts separately, so two walls become Wall1 and Wall2 while the first crate is still
// Crate1. The loop takes the entry by reference so that the increment stays in m_counts.
std::string ArenaBuilder::NextName(const std::string& role) {
  for (auto& count : m_counts)
    if (count.first == role) return role + std::to_string(++count.second);
  m_counts.emplace_back(role, 1);
  return role + "1";
}

void ArenaBuilder::Box(Piece piece, const std::string& role, Vec3 min, Vec3 max) {
  m_arena.solids.push_back({NextName(role), piece, Centre(min, max), Size(min, max)});
}

// base is the underside, not the middle: a 2-wide cube at (12, 0) on base 0 spans x 11 to 13 and y
// 0 to 2, and Box stores its centre as (12, 1, 0).
void ArenaBuilder::Stand(Piece piece, const std::string& role, float x, float z, float base, Vec3 size) {
  Box(piece, role, {x - size.x * 0.5f, base, z - size.z * 0.5f},
      {x + size.x * 0.5f, base + size.y, z + size.z * 0.5f});
}

void ArenaBuilder::Room(float width, float depth, float height) {
  const float w = width * 0.5f, d = depth * 0.5f, t = kThickness;
  Box(Piece::Floor, "Floor", {-w - t, -t, -d - t}, {w + t, 0.0f, d + t});
  Box(Piece::Wall, "Wall", {-w - t, 0.0f, d}, {w + t, height, d + t});     // north
  Box(Piece::Wall, "Wall", {-w - t, 0.0f, -d - t}, {w + t, height, -d});   // south
  // The east and west walls stop at the inner faces of the other two, which already fill the
  // corners, so no wall boxes overlap.
  Box(Piece::Wall, "Wall", {w, 0.0f, -d}, {w + t, height, d});             // east
  Box(Piece::Wall, "Wall", {-w - t, 0.0f, -d}, {-w, height, d});           // west
  Box(Piece::Slab, "Ceiling", {-w - t, height, -d - t}, {w + t, height + t, d + t});
}

void ArenaBuilder::Ball(float x, float floor, float z) { m_arena.ballHome = {x, floor + kBallHeight, z}; }

void ArenaBuilder::Spawn(float x, float floor, float z) {
  Stand(Piece::SpawnPad, "SpawnPad", x, z, floor, {kPadWidth, kPadHeight, kPadWidth});
  // Unnamed: in a match every named glowing object is decor that takes the
  // leader's colour, and a pad keeps its player's.
  m_arena.solids.back().name.clear();
  Player p;
  // The spawn is the body's centre, not its feet: on a floor at 0 it is 0.2 + 0.05 + 1.0 = 1.25
  // up.
  p.spawn = {x, floor + kPadHeight + kSpawnClearance + kPlayerHeight * 0.5f, z};
  float dx = m_arena.ballHome.x - x, dz = m_arena.ballHome.z - z;
  const float length = std::sqrt(dx * dx + dz * dz);
  // A spawn with the ball's own x and z has no direction to it, and dividing by zero would store
  // NaN, so it looks along +z instead.
  if (length > 0.0f) {
    dx /= length;
    dz /= length;
  } else {
    dx = 0.0f;
    dz = 1.0f;
  }
  p.forward = {dx, 0.0f, dz};
  m_arena.players.push_back(p);
}

void ArenaBuilder::FlickerLamps(float range, float speed) {
  m_flicker = true;
  m_flickerRange = range;
  m_flickerSpeed = speed;
}

void ArenaBuilder::Lamp(float x, float y, float z) {
  mklevels::Lamp lamp;
  lamp.name = NextName("Lamp");
  lamp.at = {x, y, z};
  lamp.color = kLampColor;
  lamp.flicker = m_flicker;
  lamp.flickerRange = m_flickerRange;
  lamp.flickerSpeed = m_flickerSpeed;
  m_arena.lamps.push_back(lamp);
}

void ArenaBuilder::Orb(float x, float y, float z, float levitateRange, float levitateSpeed) {
  m_arena.orbs.push_back({NextName("Orb"), {x, y, z}, levitateRange, levitateSpeed});
}

void ArenaBuilder::HoldingCells() {
  const float h = kCellInside * 0.5f, t = kThickness;
  for (int i = 0; i < 4; ++i) {
    // Centres are 100, 116, 132 and 148. A cell is 14 wide with its walls, so the first ends at
    // 107 and the next begins at 109.
    const float cx = kCellRowX + kCellSpacing * static_cast<float>(i);
    const std::string cell = "Cell" + std::to_string(i + 1);
    auto piece = [&](const std::string& part, Vec3 min, Vec3 max) {
      m_arena.solids.push_back({cell + part, Piece::Slab, Centre(min, max), Size(min, max)});
    };
    piece("Floor", {cx - h - t, -t, -h - t}, {cx + h + t, 0.0f, h + t});
    piece("Ceiling", {cx - h - t, kCellHeight, -h - t}, {cx + h + t, kCellHeight + t, h + t});
    piece("WallNorth", {cx - h - t, 0.0f, h}, {cx + h + t, kCellHeight, h + t});
    piece("WallSouth", {cx - h - t, 0.0f, -h - t}, {cx + h + t, kCellHeight, -h});
    piece("WallEast", {cx + h, 0.0f, -h}, {cx + h + t, kCellHeight, h});
    piece("WallWest", {cx - h - t, 0.0f, -h}, {cx - h, kCellHeight, h});
    mklevels::Lamp lamp;
    lamp.name = cell + "Lamp";
    lamp.at = {cx, kCellHeight - 1.0f, 0.0f};
    lamp.color = kCellLampColor;
    lamp.range = kCellLampRange;
    m_arena.lamps.push_back(lamp);
    // Only players already added get a waiting place; with two players, cells 3 and 4 are still
    // built but stay unassigned.
    if (i < static_cast<int>(m_arena.players.size()))
      m_arena.players[i].death = {cx, kDeathHeight, 0.0f};
  }
}

void ArenaBuilder::MatchTime(float seconds) { m_arena.matchTime = seconds; }

Arena ArenaBuilder::Build() {
  // Each player's home lamp, the arena lamp nearest its spawn, shines in
  // the player's colour: every view looks across the arena into another
  // player's light.
  std::vector<bool> taken(m_arena.lamps.size(), false);
  for (size_t p = 0; p < m_arena.players.size(); ++p) {
    const Vec3& spawn = m_arena.players[p].spawn;
    // An index one past the last lamp means none found yet; it is still there after the loop when
    // no arena lamp is free, and the player then gets no home lamp.
    size_t nearest = m_arena.lamps.size();
    float best = 0.0f;
    for (size_t k = 0; k < m_arena.lamps.size(); ++k) {
      const mklevels::Lamp& lamp = m_arena.lamps[k];
      if (taken[k] || lamp.name.rfind("Lamp", 0) != 0) continue;  // holding-cell lamps stay red
      const float dx = lamp.at.x - spawn.x, dz = lamp.at.z - spawn.z;
      const float distance = dx * dx + dz * dz;
      // Squared distance gives the same order as the real one, and the strict comparison lets the
      // earlier lamp win a tie. Players choose in list order, so an earlier player's lamp is gone
      // for later ones.
      if (nearest == m_arena.lamps.size() || distance < best) {
        nearest = k;
        best = distance;
      }
    }
    if (nearest == m_arena.lamps.size()) continue;
    taken[nearest] = true;
    m_arena.lamps[nearest].color = PlayerColor(static_cast<int>(p));
  }
  return m_arena;
}

}  // namespace mklevels
