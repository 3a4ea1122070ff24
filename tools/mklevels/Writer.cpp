// Writes arenas and archetypes in the engine's text format: an object is
// "GameObject", "{", its name and archetype, one block per component in
// component-kind order, "}"; every member on its own line as name, type
// name and value (floats with six decimals), nested values as blocks; two
// blanks of indentation per level.
//
// Contents:
//   - looks: each piece's archetype, model and textures
//   - the text writer
//   - component blocks: bodies, colliders, transform, drawing, lights,
//     particles, waves
//   - objects: solids, lamps, orbs, players, the ball, fountain and timer
//   - files: an arena's level and space, the archetypes
#include <cmath>
#include <cstdio>

#include "LevelSource.h"

namespace mklevels {

namespace {

// ------------------------------------------------------------------ looks

struct Look {
  // Besides going into each object, this names the piece's file in WriteArchetypes, so the two
  // cannot drift apart.
  const char* archetype;
  const char* model;
  const char* diffuse;
  const char* normal;
  const char* glow;
  bool emissive;  // its glowing parts show the leader's colour in a match
};

// The looks are static so that the returned reference stays valid after the call.
const Look& LookOf(Piece piece) {
  static const Look kFloor{"Floor", "Floor", "FloorTiles", "FloorTilesNormal", "NoGlow", false};
  static const Look kWall{"Wall", "Wall", "WallPanels", "WallPanelsNormal", "TrimGlow", true};
  static const Look kSlab{"Slab", "Slab", "Concrete", "Periwinkle", "NoGlow", false};
  static const Look kPillar{"Pillar", "Pillar", "Concrete", "Periwinkle", "TrimGlow", true};
  static const Look kCrate{"Crate", "Crate", "CrateWood", "CrateNormal", "NoGlow", false};
  static const Look kPlatform{"Platform", "Platform", "PlatformDeck", "PlatformDeckNormal", "NoGlow",
                              false};
  static const Look kBeacon{"Beacon", "Beacon", "Concrete", "Periwinkle", "BeaconGlow", true};
  static const Look kPad{"SpawnPad", "SpawnPad", "PlatformDeck", "Periwinkle", "PadGlow", true};
  switch (piece) {
    case Piece::Floor: return kFloor;
    case Piece::Wall: return kWall;
    case Piece::Slab: return kSlab;
    case Piece::Pillar: return kPillar;
    case Piece::Crate: return kCrate;
    case Piece::Platform: return kPlatform;
    case Piece::Beacon: return kBeacon;
    case Piece::SpawnPad: return kPad;
  }
  // Reached only by a value outside the enumerators. A new Piece without a case would silently be
  // written as a slab.
  return kSlab;
}

// The starting colour for glowing things that belong to no player.
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// -------------------------------------------------------- the text writer

// The engine's text writer, line by line.
class Text {
 public:
  const std::string& Str() const { return m_out; }

  // Indents by the current depth, so at depth 2 the text starts after four blanks. The text must
  // be a single line, since only its start is indented.
  void Line(const std::string& text) {
    m_out.append(static_cast<size_t>(2 * m_depth), ' ');
    m_out += text;
    m_out += '\n';
  }
  // The header and its brace stand at the outer depth; only what follows moves in.
  void Open(const std::string& header) {
    Line(header);
    Line("{");
    ++m_depth;
  }
  // The depth drops before the brace is written so that it lines up with its header. Every Open
  // needs exactly one Close: a missing one shifts all later objects inwards, and an extra one
  // makes the depth negative, which Line would turn into an enormous count of blanks.
  void Close() {
    --m_depth;
    Line("}");
  }

  void Float(const char* name, float v) { Line(std::string(name) + " float " + Number(v)); }
  void Int(const char* name, int v) { Line(std::string(name) + " int " + std::to_string(v)); }
  void Bool(const char* name, bool v) { Line(std::string(name) + " bool " + (v ? "true" : "false")); }
  // The value goes between the quotes unchanged, with no escaping, so names must not contain a
  // quote or a line break.
  void String(const char* name, const std::string& v) {
    Line(std::string(name) + " std::string \"" + v + "\"");
  }
  void State(int v) { Line("m_State DynamicState " + std::to_string(v)); }
  // The type name can be replaced because a quaternion has the same four members as a float4.
  void Float4(const char* name, float x, float y, float z, float w, const char* type = "float4") {
    Open(std::string(name) + " " + type);
    Float("x", x);
    Float("y", y);
    Float("z", z);
    Float("w", w);
    Close();
  }
  void Float2(const char* name, float x, float y) {
    Open(std::string(name) + " float2");
    Float("x", x);
    Float("y", y);
    Close();
  }

 private:
  // A float as the engine writes it: its single-precision value with six
  // decimals (never "-0.000000").
  static std::string Number(float v) {
    // Negative zero compares equal to zero, so this assignment looks idle but drops the sign.
    // std::round gives such a value for a small negative number like -0.3.
    if (v == 0.0f) v = 0.0f;
    // The longest finite float has 39 digits before the point; with sign, point, six decimals and
    // the terminator that is 48 characters, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return text;
  }

  std::string m_out;
  int m_depth = 0;
};

// ------------------------------------------------------- component blocks

void Body(Text& t, bool dynamic, bool ghost) {
  t.Open("RigidBody");
  // The state number and the bool below say the same thing twice and must agree: 0 goes with true,
  // 1 with false.
  t.State(dynamic ? 0 : 1);
  t.Bool("m_bStateDynamic", dynamic);
  t.Bool("m_bGhost", ghost);
  t.Close();
}

void BoxCollider(Text& t, Vec3 size) {
  t.Open("BoxCollider");
  t.Open("m_Box Box");
  // Callers pass the full size and the collider stores half of it: a 2 x 2 x 2 crate is written as
  // 1, 1, 1.
  t.Float4("m_HalfExtents", size.x * 0.5f, size.y * 0.5f, size.z * 0.5f, 0.0f);
  t.Close();
  t.Close();
}

void SphereCollider(Text& t, float radius) {
  t.Open("SphereCollider");
  t.Open("m_Sphere Sphere");
  t.Float("m_fRadius", radius);
  t.Close();
  t.Close();
}

void Gravity(Text& t) {
  t.Open("GravityEffect");
  t.Float4("m_Direction", 0.0f, -1.0f, 0.0f, 0.0f);
  // The jump height noted in WritePlayer rests on this: leaving the ground at 6 units/s gives an
  // apex of 36 / (2 * 9.8), about 1.84.
  t.Float("m_fMagnitude", 9.8f);
  t.Bool("m_bActive", true);
  t.Close();
}

// Axis-aligned: identity rotation and the default axes.
void Transform(Text& t, Vec3 at, Vec3 scale) {
  t.Open("Transform");
  t.Open("m_position Position");
  t.Float4("translation", at.x, at.y, at.z, 0.0f);
  t.Float4("scale", scale.x, scale.y, scale.z, 0.0f);
  // Identity is w = 1 with the rest zero; four zeros would not be a rotation.
  t.Float4("rotation", 0.0f, 0.0f, 0.0f, 1.0f, "quaternion");
  t.Close();
  // These axes repeat what the rotation says, so a turned object would need both changed. A
  // player's facing is not stored here but in m_DefaultForward.
  t.Float4("m_right", 1.0f, 0.0f, 0.0f, 0.0f);
  t.Float4("m_up", 0.0f, 1.0f, 0.0f, 0.0f);
  t.Float4("m_forward", 0.0f, 0.0f, 1.0f, 0.0f);
  t.Close();
}

void Renderable(Text& t, const char* model, const char* diffuse, const char* normal, const char* glow) {
  t.Open("Renderable");
  t.String("m_ModelName", model);
  t.String("m_TextureName", diffuse);
  t.String("m_NormalTexture", normal);
  t.String("m_EmissiveTexture", glow);
  t.Bool("m_IsVisible", true);
  t.Close();
}

void PointLight(Text& t, Color c, float range, float attenuation) {
  t.Open("PointLight");
  t.Float4("m_LightColor", c.r, c.g, c.b, c.a);
  // The two values share one float2: x is the range and y the attenuation, so an arena lamp with
  // the defaults writes 22 and 2.5.
  t.Float2("m_RangeAttenuation", range, attenuation);
  t.Close();
}

void Emissive(Text& t, Color c) {
  t.Open("EmissiveComponent");
  t.Float4("m_emittedColor", c.r, c.g, c.b, c.a);
  t.Close();
}

// The shot flash's defaults.
void Fade(Text& t) {
  t.Open("Fade");
  t.Float("m_opacity", 1.0f);
  t.Float("m_timer", 3.0f);
  t.Float("m_timeBetweenPulses", 10.0f);
  t.Bool("m_fluctuate", false);
  t.Bool("m_update", true);
  t.Bool("m_pulse", false);
  t.Close();
}

// A particle system's look; the rest keeps the component's defaults.
struct Particles {
  int count;
  float life, lifeVariance;
  Vec3 offset;
  // Spin is about z alone; ParticleSystem writes it as the third part of a vector whose x and y
  // are zero.
  float spin, spinVariance;
  Vec3 scale, endScale;
  Vec3 velocity, velocityVariance;
  int blend;  // 1 alpha, 2 added
  Color tint, endTint;
};

// Sparks rising from a beacon's lantern.
const Particles kSparks{30,  0.9f, 0.4f, {0.0f, 1.0f, 0.0f}, 2.0f, 1.0f, {0.22f, 0.22f, 0.0f}, {0.04f, 0.04f, 0.0f},
                        {0.0f, 1.6f, 0.0f}, {0.8f, 0.6f, 0.8f}, 2, {1.0f, 0.85f, 0.45f, 1.0f},
                        {1.0f, 0.35f, 0.05f, 0.0f}};
// A slow fountain of light through the ball's home.
const Particles kFountain{80, 2.4f, 0.6f, {0.0f, 0.0f, 0.0f}, 0.5f, 0.5f, {0.45f, 0.45f, 0.0f}, {0.1f, 0.1f, 0.0f},
                          {0.0f, 2.5f, 0.0f}, {0.5f, 0.4f, 0.5f}, 2, {0.55f, 0.85f, 1.0f, 0.9f},
                          {0.25f, 0.35f, 1.0f, 0.0f}};

void Float3(Text& t, const char* name, Vec3 v) {
  t.Open(std::string(name) + " float3");
  t.Float("x", v.x);
  t.Float("y", v.y);
  t.Float("z", v.z);
  t.Close();
}

void ParticleSystem(Text& t, const Particles& p) {
  t.Open("ParticleSystem");
  t.Bool("m_systemIsVisible", true);
  t.Bool("m_systemIsPaused", false);
  t.Bool("m_systemIsLooping", true);
  t.Int("m_particleCount", p.count);
  t.Float("m_systemLifeTime", 0.0f);
  t.Float("m_particleLifeTime", p.life);
  t.Float("m_particleLifeTimeVariance", p.lifeVariance);
  t.Bool("m_useCustomDeltaTime", false);
  // Written as 0.016667, although the flag above leaves the custom step switched off.
  t.Float("m_customDeltaTime", 1.0f / 60.0f);
  Float3(t, "m_diffFromOwner", p.offset);
  Float3(t, "m_particleSpin", {0.0f, 0.0f, p.spin});
  Float3(t, "m_particleSpinVariance", {0.0f, 0.0f, p.spinVariance});
  Float3(t, "m_particleScale", p.scale);
  Float3(t, "m_particleScaleVariance", {0.0f, 0.0f, 0.0f});
  Float3(t, "m_particleEndScale", p.endScale);
  Float3(t, "m_particleVel", p.velocity);
  Float3(t, "m_particleVelVariance", p.velocityVariance);
  t.Int("m_particleBlendMode", p.blend);
  t.Float4("m_particleTint", p.tint.r, p.tint.g, p.tint.b, p.tint.a);
  t.Float4("m_particleEndTint", p.endTint.r, p.endTint.g, p.endTint.b, p.endTint.a);
  t.Close();
}

// Flicker and Levitate have the same two members, so kind, which becomes the block's header, is
// all that tells them apart.
void Wave(Text& t, const char* kind, float range, float speed) {
  t.Open(kind);
  t.Float("m_offsetRange", range);
  t.Float("m_speed", speed);
  t.Close();
}

// ---------------------------------------------------------------- objects

void Begin(Text& t, const std::string& name, const std::string& archetype) {
  // This block is left open for the components; each caller ends its object with one more Close
  // than its own blocks need.
  t.Open("GameObject");
  t.String("name", name);
  t.String("archetype", archetype);
}

// glow: the colour its glowing parts start with (a spawn pad takes its
// player's).
void WriteSolid(Text& t, const std::string& name, Piece piece, Vec3 centre, Vec3 size, Color glow = kWhite) {
  // The look decides which components follow, while one size feeds both the collider and the
  // transform scale, which keeps the drawn model and its collider equal.
  const Look& look = LookOf(piece);
  Begin(t, name, look.archetype);
  Body(t, false, false);
  BoxCollider(t, size);
  Transform(t, centre, size);
  Renderable(t, look.model, look.diffuse, look.normal, look.glow);
  // For pieces whose look is not emissive, such as crates and floors, the colour passed in is
  // ignored and no component is written.
  if (look.emissive) Emissive(t, glow);
  if (piece == Piece::Beacon) ParticleSystem(t, kSparks);
  t.Close();
}

void WriteLamp(Text& t, const Lamp& lamp) {
  Begin(t, lamp.name, "Lamp");
  // Unit scale, since a lamp has no model or collider; its reach comes from the light's range.
  Transform(t, lamp.at, {1.0f, 1.0f, 1.0f});
  PointLight(t, lamp.color, lamp.range, lamp.attenuation);
  if (lamp.flicker) Wave(t, "Flicker", lamp.flickerRange, lamp.flickerSpeed);
  t.Close();
}

void WriteOrb(Text& t, const Orb& orb) {
  // An empty archetype: orbs, like the fountain, have no file in WriteArchetypes and carry all
  // their components here.
  Begin(t, orb.name, "");
  Transform(t, orb.at, {1.0f, 1.0f, 1.0f});
  Renderable(t, "Sphere", "Periwinkle", "Periwinkle", "itstheremixtoemissives");
  Emissive(t, kWhite);
  Wave(t, "Levitate", orb.levitateRange, orb.levitateSpeed);
  t.Close();
}

// The index picks both the colour and the gamepad, so a player's place in the arena's list settles
// both. The name comes from the caller because the archetype is plain "Player".
void WritePlayer(Text& t, const std::string& name, int index, const Player& p) {
  const Color color = PlayerColor(index);
  const Vec3 size{kPlayerWidth, kPlayerHeight, kPlayerWidth};
  Begin(t, name, "Player");
  Body(t, true, false);
  BoxCollider(t, size);
  Gravity(t);
  Transform(t, p.spawn, size);
  Renderable(t, "Player", "PlayerArmor", "Periwinkle", "PlayerGlow");
  Emissive(t, color);
  Fade(t);
  t.Open("PlayerController");
  // Counts from 0 while the names count from 1: Player1 has pad 0.
  t.Int("m_nGamePadID", index);
  t.Float4("m_WorldUp", 0.0f, 1.0f, 0.0f, 0.0f);
  t.Float("m_fOverHeatUpdate", 1.0f);
  // A 6 units/s jump (apex about 1.8) for a body of mass 0.25.
  t.Float("m_fJumpSpeed", 1.5f);
  t.Float("m_fJumpCancel", 0.5f);
  // About 8 units/s of walking.
  t.Float("m_fMaxMoveSpeed", 120.0f);
  t.Float("m_fJumpSpeed", 1.5f);
  t.Float4("m_DefaultForward", p.forward.x, p.forward.y, p.forward.z, 0.0f);
  t.Float("m_fTimeToShoot", 0.3f);
  t.Float4("m_Color", color.r, color.g, color.b, color.a);
  t.Close();
  t.Open("Stats");
  t.Int("m_health", 25);
  // HoldingCells fills this in; a player it did not reach keeps the origin.
  t.Float4("m_deathPos", p.death.x, p.death.y, p.death.z, 0.0f);
  // The same point as the transform's start, so a respawn uses the clearance above the pad that
  // Spawn worked out.
  t.Float4("m_respawnPos", p.spawn.x, p.spawn.y, p.spawn.z, 0.0f);
  t.Close();
  t.Close();
}

void WriteBall(Text& t, Vec3 home) {
  // The scale is a full size but the collider takes a radius, so a radius of 1 needs a scale of 2
  // for the two to match.
  const float d = 2.0f * kBallRadius;
  // The object's name is "Light" although its archetype is "Ball"; the name is not taken from the
  // arena.
  Begin(t, "Light", "Ball");
  // A ghost without gravity: players pass into it to pick it up.
  Body(t, true, true);
  SphereCollider(t, kBallRadius);
  Transform(t, home, {d, d, d});
  Renderable(t, "Ball", "BallShell", "Periwinkle", "BallGlow");
  PointLight(t, kWhite, 12.0f, 3.0f);
  Emissive(t, kWhite);
  t.Open("Flag");
  t.Float4("m_startPos", home.x, home.y, home.z, 0.0f);
  t.Close();
  t.Close();
}

void WriteFountain(Text& t, Vec3 home) {
  Begin(t, "Fountain", "");
  // Undoes the height that ArenaBuilder::Ball added, putting the source on the floor below: on the
  // Terraces dais the home is at 2.4 and the fountain at 1.2.
  Transform(t, {home.x, home.y - kBallHeight, home.z}, {1.0f, 1.0f, 1.0f});
  ParticleSystem(t, kFountain);
  t.Close();
}

void WriteTimer(Text& t, float matchTime) {
  Begin(t, "Timer", "Timer");
  Transform(t, {}, {1.0f, 1.0f, 1.0f});
  t.Open("Timer");
  t.Float("m_time", matchTime);
  // The same in every arena, unlike the match time above it.
  t.Float("m_startTime", 4.0f);
  t.Close();
  t.Close();
}

}  // namespace

// ------------------------------------------------------------------ files

std::vector<OutputFile> WriteArena(const Arena& arena) {
  Text space;
  // The space begins with its own name on a line outside any object.
  space.Line(arena.name);
  // Counts pads, not solids. Spawn adds one pad and one player together, so the n-th pad met here
  // belongs to the n-th player and takes the same colour.
  int pads = 0;
  for (const Solid& s : arena.solids)
    WriteSolid(space, s.name, s.piece, s.centre, s.size,
               s.piece == Piece::SpawnPad ? PlayerColor(pads++) : kWhite);
  for (const Orb& orb : arena.orbs) WriteOrb(space, orb);
  for (const Lamp& lamp : arena.lamps) WriteLamp(space, lamp);
  for (size_t i = 0; i < arena.players.size(); ++i)
    WritePlayer(space, "Player" + std::to_string(i + 1), static_cast<int>(i), arena.players[i]);
  WriteBall(space, arena.ballHome);
  WriteFountain(space, arena.ballHome);
  WriteTimer(space, arena.matchTime);
  // The level's text is just the arena's name, which is also the name of its space; everything
  // else is in the space file.
  return {{"levels/" + arena.name + ".level", arena.name + "\n"},
          {"spaces/" + arena.name + ".space", space.Str()}};
}

std::vector<OutputFile> WriteArchetypes() {
  // One representative piece of each, at the origin.
  struct Sample {
    Piece piece;
    Vec3 size;
  };
  // This list is separate from the enum and LookOf, so a new Piece needs an entry here too or it
  // gets no archetype file.
  const Sample solids[] = {
      {Piece::Floor, {8.0f, 1.0f, 8.0f}},   {Piece::Wall, {8.0f, 4.0f, 1.0f}},
      {Piece::Slab, {8.0f, 1.0f, 8.0f}},    {Piece::Pillar, {2.0f, 6.0f, 2.0f}},
      {Piece::Crate, {2.0f, 2.0f, 2.0f}},   {Piece::Platform, {8.0f, 1.2f, 8.0f}},
      {Piece::Beacon, {1.0f, 3.0f, 1.0f}},  {Piece::SpawnPad, {kPadWidth, kPadHeight, kPadWidth}},
  };
  std::vector<OutputFile> files;
  auto add = [&files](const std::string& name, const Text& t) {
    files.push_back({"archetypes/" + name + ".arche", t.Str()});
  };
  for (const Sample& s : solids) {
    Text t;
    // Used for the object's name, its archetype and the file, so the floor sample becomes
    // archetypes/Floor.arche.
    const std::string name = LookOf(s.piece).archetype;
    WriteSolid(t, name, s.piece, {}, s.size);
    add(name, t);
  }
  {
    Text t;
    Lamp lamp;
    lamp.name = "Lamp";
    // Repeats the arena lamp colour, which is private to Builder.cpp, so a change there has to be
    // made here as well.
    lamp.color = {1.0f, 0.92f, 0.8f, 1.0f};
    WriteLamp(t, lamp);
    add("Lamp", t);
  }
  {
    Text t;
    Player p;
    // A default Player has a zero forward, which is no direction, so the sample looks along +z.
    // Its spawn and waiting place stay at the origin.
    p.forward = {0.0f, 0.0f, 1.0f};
    WritePlayer(t, "Player", 0, p);
    add("Player", t);
  }
  {
    Text t;
    WriteBall(t, {});
    add("Ball", t);
  }
  {
    Text t;
    // The archetype carries the default of 120 seconds; an arena that sets its own time writes
    // that in its space instead.
    WriteTimer(t, kMatchTime);
    add("Timer", t);
  }
  return files;
}

}  // namespace mklevels
