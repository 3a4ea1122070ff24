// Small arenas the tests play matches in. They follow the shipped arenas'
// rules (closed, spawns on pads facing the ball, holding cells far to the
// side) and are written to tests/data/match/, never to the game.
#include "LevelSource.h"

namespace mklevels {

namespace {

const Vec3 kBeacon{1.0f, 3.0f, 1.0f};

// "Duel": two players facing each other down a short corridor, the ball
// between them, a 30 s clock.
Arena Duel() {
  ArenaBuilder a("Duel");
  a.Room(24.0f, 6.0f, 8.0f);
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-8.0f, 0.0f, 0.0f);
  a.Spawn(8.0f, 0.0f, 0.0f);
  a.Lamp(-6.0f, 6.5f, 0.0f);
  a.Lamp(6.0f, 6.5f, 0.0f);
  a.HoldingCells();
  a.MatchTime(30.0f);
  return a.Build();
}

// "Arena4": four players on a cross around the ball, two pairs facing each
// other across it, cover in the quarters off the lines of fire, a 60 s
// clock.
Arena Arena4() {
  ArenaBuilder a("Arena4");
  a.Room(40.0f, 40.0f, 12.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) {
      a.Stand(Piece::Wall, "Cover", sx * 9.0f, sz * 6.0f, 0.0f, {4.0f, 2.0f, 1.0f});
      a.Stand(Piece::Wall, "Cover", sx * 6.0f, sz * 9.0f, 0.0f, {1.0f, 2.0f, 4.0f});
      a.Stand(Piece::Beacon, "Beacon", sx * 17.0f, sz * 17.0f, 0.0f, kBeacon);
    }
  a.Ball(0.0f, 0.0f, 0.0f);
  a.Spawn(-14.0f, 0.0f, 0.0f);
  a.Spawn(14.0f, 0.0f, 0.0f);
  a.Spawn(0.0f, 0.0f, -14.0f);
  a.Spawn(0.0f, 0.0f, 14.0f);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) a.Lamp(sx * 10.0f, 10.5f, sz * 10.0f);
  a.HoldingCells();
  a.MatchTime(60.0f);
  return a.Build();
}

}  // namespace

std::vector<Arena> BuildTestArenas() { return {Duel(), Arena4()}; }

}  // namespace mklevels
