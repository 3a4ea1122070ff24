// The six arenas. Sizes are inside the walls; every arena is closed by its
// floor, walls and ceiling, has four spawns on pads facing the ball, cover,
// lamps and glowing decor, and four holding cells far to the side.
#include <cmath>

#include "LevelSource.h"

namespace mklevels {

namespace {

constexpr float kPi = 3.14159265f;
const Vec3 kCrate{2.0f, 2.0f, 2.0f};
const Vec3 kBeacon{1.0f, 3.0f, 1.0f};

// "Court": an open square with an L of low wall in each quarter, spawns in
// the corners, a beacon behind each spawn.
Arena Court() {
  ArenaBuilder a("Level1");
  a.Room(48.0f, 48.0f, 12.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) {
      // The L's corner points at the centre; its arms shelter the quarter.
      a.Stand(Piece::Wall, "Cover", sx * 10.0f, sz * 7.0f, 0.0f, {6.0f, 2.0f, 1.0f});
      a.Stand(Piece::Wall, "Cover", sx * 7.0f, sz * 10.0f, 0.0f, {1.0f, 2.0f, 6.0f});
    }
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-18.0f, 0.0f, -18.0f);
  a.Spawn(18.0f, 0.0f, -18.0f);
  a.Spawn(-18.0f, 0.0f, 18.0f);
  a.Spawn(18.0f, 0.0f, 18.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Stand(Piece::Beacon, "Beacon", sx * 22.0f, sz * 22.0f, 0.0f, kBeacon);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 14.0f, 10.5f, sz * 14.0f);
  a.Lamp(-16.0f, 10.5f, 0.0f);
  a.Lamp(16.0f, 10.5f, 0.0f);
  a.HoldingCells();
  return a.Build();
}

// "Colonnade": a ring of eight pillars around the centre, off the diagonals
// the spawns look along, crates between them with orbs floating above.
Arena Colonnade() {
  ArenaBuilder a("Level2");
  const float height = 14.0f;
  a.Room(56.0f, 56.0f, height);
  for (int k = 0; k < 8; ++k) {
    const float angle = (22.5f + 45.0f * static_cast<float>(k)) * kPi / 180.0f;
    a.Stand(Piece::Pillar, "Pillar", std::round(12.0f * std::cos(angle) * 2.0f) * 0.5f,
            std::round(12.0f * std::sin(angle) * 2.0f) * 0.5f, 0.0f, {2.0f, height, 2.0f});
  }
  const float ring[4][2] = {{12.0f, 0.0f}, {0.0f, 12.0f}, {-12.0f, 0.0f}, {0.0f, -12.0f}};
  for (const auto& p : ring) a.Stand(Piece::Crate, "Crate", p[0], p[1], 0.0f, kCrate);
  for (const auto& p : ring) a.Orb(p[0], 4.0f, p[1], 0.5f, 0.5f);
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-21.0f, 0.0f, -21.0f);
  a.Spawn(21.0f, 0.0f, -21.0f);
  a.Spawn(-21.0f, 0.0f, 21.0f);
  a.Spawn(21.0f, 0.0f, 21.0f);
  for (int k = 0; k < 8; ++k) {
    const float angle = 45.0f * static_cast<float>(k) * kPi / 180.0f;
    a.Lamp(std::round(18.0f * std::cos(angle)), 12.5f, std::round(18.0f * std::sin(angle)));
  }
  a.HoldingCells();
  return a.Build();
}

// "Terraces": a raised terrace in each corner, edged by railings with a gap
// on each inner side, a dais in the middle holding the ball.
Arena Terraces() {
  ArenaBuilder a("Level3");
  a.Room(60.0f, 60.0f, 14.0f);
  const float rise = 1.2f;
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) {
      a.Stand(Piece::Platform, "Terrace", sx * 22.0f, sz * 22.0f, 0.0f, {16.0f, rise, 16.0f});
      // The railings run along the two inner edges, each with a 4-wide gap.
      a.Stand(Piece::Wall, "Railing", sx * 17.0f, sz * 14.5f, rise, {6.0f, 1.0f, 1.0f});
      a.Stand(Piece::Wall, "Railing", sx * 27.0f, sz * 14.5f, rise, {6.0f, 1.0f, 1.0f});
      a.Stand(Piece::Wall, "Railing", sx * 14.5f, sz * 17.0f, rise, {1.0f, 1.0f, 6.0f});
      a.Stand(Piece::Wall, "Railing", sx * 14.5f, sz * 27.0f, rise, {1.0f, 1.0f, 6.0f});
    }
  a.Stand(Piece::Platform, "Dais", 0.0f, 0.0f, 0.0f, {8.0f, rise, 8.0f});
  const float crates[6][2] = {{14.0f, 0.0f}, {-14.0f, 0.0f}, {0.0f, 14.0f},
                              {0.0f, -14.0f}, {8.0f, -20.0f}, {-8.0f, 20.0f}};
  for (const auto& p : crates) a.Stand(Piece::Crate, "Crate", p[0], p[1], 0.0f, kCrate);
  a.Ball(0.0f, rise, 0.0f);
  a.Spawn(-23.0f, rise, -23.0f);
  a.Spawn(23.0f, rise, -23.0f);
  a.Spawn(-23.0f, rise, 23.0f);
  a.Spawn(23.0f, rise, 23.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Stand(Piece::Beacon, "Beacon", sx * 5.0f, sz * 5.0f, 0.0f, kBeacon);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 10.0f, 12.5f, sz * 10.0f);
  a.Lamp(22.0f, 12.5f, 0.0f);
  a.Lamp(-22.0f, 12.5f, 0.0f);
  a.Lamp(0.0f, 12.5f, 22.0f);
  a.Lamp(0.0f, 12.5f, -22.0f);
  a.HoldingCells();
  return a.Build();
}

// "Crossroads": a plaza with four arms; the walls follow the cross, the
// spawns sit at the arm ends facing the plaza.
Arena Crossroads() {
  ArenaBuilder a("Level4");
  const float height = 12.0f, plaza = 12.0f, arm = 6.0f, end = 32.0f, t = 1.0f;
  // Floors and ceilings: two bars across and the plaza square.
  a.Box(Piece::Floor, "Floor", {-end - t, -t, -arm - t}, {end + t, 0.0f, arm + t});
  a.Box(Piece::Floor, "Floor", {-arm - t, -t, -end - t}, {arm + t, 0.0f, end + t});
  a.Box(Piece::Floor, "Floor", {-plaza - t, -t, -plaza - t}, {plaza + t, 0.0f, plaza + t});
  for (float s : {-1.0f, 1.0f}) {
    // The east and west arms: two sides and an end.
    const float inner = s > 0 ? plaza : -end - t, outer = s > 0 ? end + t : -plaza;
    a.Box(Piece::Wall, "Wall", {inner, 0.0f, arm}, {outer, height, arm + t});
    a.Box(Piece::Wall, "Wall", {inner, 0.0f, -arm - t}, {outer, height, -arm});
    const float e0 = s > 0 ? end : -end - t;
    a.Box(Piece::Wall, "Wall", {e0, 0.0f, -arm}, {e0 + t, height, arm});
    // The north and south arms.
    a.Box(Piece::Wall, "Wall", {arm, 0.0f, inner}, {arm + t, height, outer});
    a.Box(Piece::Wall, "Wall", {-arm - t, 0.0f, inner}, {-arm, height, outer});
    a.Box(Piece::Wall, "Wall", {-arm, 0.0f, e0}, {arm, height, e0 + t});
  }
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) {
      // The plaza's corners between the arms.
      const float x0 = sx > 0 ? plaza : -plaza - t, z0 = sz > 0 ? arm : -plaza - t;
      a.Box(Piece::Wall, "Wall", {x0, 0.0f, z0}, {x0 + t, height, z0 + (plaza - arm) + t});
      const float x1 = sx > 0 ? arm : -plaza - t, z1 = sz > 0 ? plaza : -plaza - t;
      a.Box(Piece::Wall, "Wall", {x1, 0.0f, z1}, {x1 + (plaza - arm) + t, height, z1 + t});
    }
  a.Box(Piece::Slab, "Ceiling", {-end - t, height, -arm - t}, {end + t, height + t, arm + t});
  a.Box(Piece::Slab, "Ceiling", {-arm - t, height, -end - t}, {arm + t, height + t, end + t});
  a.Box(Piece::Slab, "Ceiling", {-plaza - t, height, -plaza - t}, {plaza + t, height + t, plaza + t});
  for (float s : {-1.0f, 1.0f}) {
    // Two crates per arm, off the centre line.
    a.Stand(Piece::Crate, "Crate", s * 18.0f, 3.5f, 0.0f, kCrate);
    a.Stand(Piece::Crate, "Crate", s * 24.0f, -3.5f, 0.0f, kCrate);
    a.Stand(Piece::Crate, "Crate", -3.5f, s * 18.0f, 0.0f, kCrate);
    a.Stand(Piece::Crate, "Crate", 3.5f, s * 24.0f, 0.0f, kCrate);
  }
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-27.0f, 0.0f, 0.0f);
  a.Spawn(27.0f, 0.0f, 0.0f);
  a.Spawn(0.0f, 0.0f, -27.0f);
  a.Spawn(0.0f, 0.0f, 27.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Stand(Piece::Beacon, "Beacon", sx * 10.0f, sz * 10.0f, 0.0f, kBeacon);
  a.FlickerLamps(1.5f, 1.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 6.0f, 10.5f, sz * 6.0f);
  a.Lamp(24.0f, 10.5f, 0.0f);
  a.Lamp(-24.0f, 10.5f, 0.0f);
  a.Lamp(0.0f, 10.5f, 24.0f);
  a.Lamp(0.0f, 10.5f, -24.0f);
  a.HoldingCells();
  return a.Build();
}

// "Ring": a walled courtyard holding the ball inside an outer corridor,
// an opening in the middle of each courtyard side, beacons beside them.
Arena Ring() {
  ArenaBuilder a("Level5");
  const float height = 14.0f, yard = 16.0f, gap = 3.0f, t = 1.0f;
  a.Room(72.0f, 72.0f, height);
  for (float s : {-1.0f, 1.0f}) {
    // North and south sides run over the corners; east and west between.
    const float z0 = s > 0 ? yard : -yard - t;
    a.Box(Piece::Wall, "RingWall", {-yard - t, 0.0f, z0}, {-gap, height, z0 + t});
    a.Box(Piece::Wall, "RingWall", {gap, 0.0f, z0}, {yard + t, height, z0 + t});
    const float x0 = s > 0 ? yard : -yard - t;
    a.Box(Piece::Wall, "RingWall", {x0, 0.0f, -yard}, {x0 + t, height, -gap});
    a.Box(Piece::Wall, "RingWall", {x0, 0.0f, gap}, {x0 + t, height, yard});
  }
  const float crates[8][2] = {{26.0f, 8.0f},  {26.0f, -8.0f},  {-26.0f, 8.0f}, {-26.0f, -8.0f},
                              {8.0f, 26.0f},  {-8.0f, 26.0f},  {8.0f, -26.0f}, {-8.0f, -26.0f}};
  for (const auto& p : crates) a.Stand(Piece::Crate, "Crate", p[0], p[1], 0.0f, kCrate);
  a.Stand(Piece::Wall, "Cover", 0.0f, 30.0f, 0.0f, {6.0f, 2.0f, 1.0f});
  a.Stand(Piece::Wall, "Cover", 0.0f, -30.0f, 0.0f, {6.0f, 2.0f, 1.0f});
  a.Stand(Piece::Wall, "Cover", 30.0f, 0.0f, 0.0f, {1.0f, 2.0f, 6.0f});
  a.Stand(Piece::Wall, "Cover", -30.0f, 0.0f, 0.0f, {1.0f, 2.0f, 6.0f});
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-30.0f, 0.0f, -30.0f);
  a.Spawn(30.0f, 0.0f, -30.0f);
  a.Spawn(-30.0f, 0.0f, 30.0f);
  a.Spawn(30.0f, 0.0f, 30.0f);
  for (float s : {-1.0f, 1.0f}) {
    // A beacon on each side of every opening, outside the courtyard wall.
    a.Stand(Piece::Beacon, "Beacon", -4.5f, s * 18.5f, 0.0f, kBeacon);
    a.Stand(Piece::Beacon, "Beacon", 4.5f, s * 18.5f, 0.0f, kBeacon);
    a.Stand(Piece::Beacon, "Beacon", s * 18.5f, -4.5f, 0.0f, kBeacon);
    a.Stand(Piece::Beacon, "Beacon", s * 18.5f, 4.5f, 0.0f, kBeacon);
  }
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 8.0f, 12.5f, sz * 8.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 26.0f, 12.5f, sz * 26.0f);
  // The corridor's straight runs, outside each opening.
  for (float s : {-1.0f, 1.0f}) {
    a.Lamp(s * 26.0f, 12.5f, 0.0f);
    a.Lamp(0.0f, 12.5f, s * 26.0f);
  }
  a.HoldingCells();
  return a.Build();
}

// "Balconies": balconies along the north and south walls reached by two
// steps each, railings open at the steps; two players start up there, two
// on the ground.
Arena Balconies() {
  ArenaBuilder a("Level6");
  const float half = 32.0f, deep = 10.0f, up = 3.0f, step = 1.5f;
  a.Room(64.0f, 64.0f, 16.0f);
  for (float s : {-1.0f, 1.0f}) {
    const float z0 = s > 0 ? half - deep : -half, z1 = z0 + deep;
    a.Box(Piece::Platform, "Balcony", {-half, 0.0f, z0}, {half, up, z1});
    const float edge = s > 0 ? z0 : z1 - 1.0f;
    a.Box(Piece::Wall, "Railing", {-26.0f, up, edge}, {26.0f, up + 1.0f, edge + 1.0f});
    // A step at each end: ground, step, balcony, one jump each.
    const float front = s > 0 ? z0 - 4.0f : z1;
    a.Box(Piece::Platform, "Step", {-half, 0.0f, front}, {-half + 4.0f, step, front + 4.0f});
    a.Box(Piece::Platform, "Step", {half - 4.0f, 0.0f, front}, {half, step, front + 4.0f});
  }
  const float crates[6][2] = {{-10.0f, 6.0f}, {10.0f, -6.0f}, {0.0f, 12.0f},
                              {0.0f, -12.0f}, {-24.0f, -8.0f}, {24.0f, 8.0f}};
  for (const auto& p : crates) a.Stand(Piece::Crate, "Crate", p[0], p[1], 0.0f, kCrate);
  a.Stand(Piece::Wall, "Cover", 14.0f, 0.0f, 0.0f, {1.0f, 2.0f, 6.0f});
  a.Stand(Piece::Wall, "Cover", -14.0f, 0.0f, 0.0f, {1.0f, 2.0f, 6.0f});
  a.Stand(Piece::Wall, "Cover", 0.0f, 7.0f, 0.0f, {6.0f, 2.0f, 1.0f});
  a.Stand(Piece::Wall, "Cover", 0.0f, -7.0f, 0.0f, {6.0f, 2.0f, 1.0f});
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-22.0f, up, 27.0f);
  a.Spawn(22.0f, up, -27.0f);
  a.Spawn(20.0f, 0.0f, 12.0f);
  a.Spawn(-20.0f, 0.0f, -12.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 20.0f, 14.5f, sz * 27.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 12.0f, 14.5f, sz * 8.0f);
  a.Lamp(0.0f, 14.5f, 16.0f);
  a.Lamp(0.0f, 14.5f, -16.0f);
  a.HoldingCells();
  return a.Build();
}

}  // namespace

std::vector<Arena> BuildArenas() {
  return {Court(), Colonnade(), Terraces(), Crossroads(), Ring(), Balconies()};
}

}  // namespace mklevels
