// The render, effect and particle components on their own: what each
// keeps, how the effects move over time, how particles are spawned and
// written, and the lengths of time and counts that files may give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/math/Random.h"
#include "Base/reflection/Reflection.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "GraphicsFixture.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "graphics/UpperLinks.h"

namespace gfxtest {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

template <class T>
void Step(T& component, int frames, float dt = kFrame) {
  for (int i = 0; i < frames; ++i) component.Update(dt);
}

TEST(Effects, Fade) {
  struct Case {
    const char* name;
    std::function<void(Fade&)> setUp;
    int frames;
    float opacity;
  };
  const Case cases[] = {
      {"default, 1.5 s", [](Fade&) {}, 90, 0.5f},
      {"default, 3 s", [](Fade&) {}, 180, 0.0f},
      {"default, 6 s: stays", [](Fade&) {}, 360, 0.0f},
      {"not updating", [](Fade& f) { f.m_update = false; }, 90, 1.0f},
      {"pulse starts at once", [](Fade& f) { f.m_pulse = true; }, 30, 1.0f - 30 * kFrame / 3.0f},
      {"fading in from 0", [](Fade& f) { f.SetOpacity(0.0f); f.m_fadingIn = true; f.m_countdown = 0.0f; }, 90, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fade fade;
    c.setUp(fade);
    Step(fade, c.frames);
    EXPECT_NEAR(fade.GetOpacity(), c.opacity, 1e-4f);
  }

  Fade clamped;
  clamped.m_countdown = 0.5f;
  clamped.SetOpacity(1.7f);
  EXPECT_EQ(clamped.GetOpacity(), 1.0f);
  EXPECT_EQ(clamped.m_countdown, clamped.m_timer);
  clamped.SetOpacity(-2.0f);
  EXPECT_EQ(clamped.GetOpacity(), 0.0f);

  // Fluctuating: down to 0 and back up, and again.
  Fade swing;
  swing.m_fluctuate = true;
  float lowest = 1.0f, highestAfter = 0.0f;
  for (int i = 0; i < 600; ++i) {
    swing.Update(kFrame);
    lowest = std::min(lowest, swing.GetOpacity());
    if (i > 200) highestAfter = std::max(highestAfter, swing.GetOpacity());
  }
  EXPECT_LT(lowest, 0.02f);
  EXPECT_GT(highestAfter, 0.98f);

  // Lengths of time the fade cannot divide by (a zero-length frame
  // included): each step goes straight to its end, never to NaN.
  for (float timer : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    SCOPED_TRACE(timer);
    for (float dt : {0.0f, kFrame}) {
      Fade out;
      out.m_timer = timer;  // the countdown still runs from 3
      out.Update(dt);
      EXPECT_EQ(out.GetOpacity(), 0.0f);
      Fade in;
      in.m_timer = timer;
      in.m_fluctuate = true;
      in.m_fadingIn = true;
      in.SetOpacity(0.0f);
      in.m_timer = timer;
      in.Update(dt);
      EXPECT_EQ(in.GetOpacity(), 1.0f);
    }
    Fade swinging;
    swinging.m_timer = timer;
    swinging.m_fluctuate = true;
    for (int i = 0; i < 20; ++i) {
      swinging.Update(kFrame);
      EXPECT_TRUE(swinging.GetOpacity() == 0.0f || swinging.GetOpacity() == 1.0f);
    }
  }
}

TEST(Effects, LevitateAndFlicker) {
  Levitate levitate;
  Step(levitate, 30);  // 0.5 s at speed 1: a quarter turn
  EXPECT_NEAR(levitate.GetOffset(), 0.5f, 1e-3f);
  Flicker flicker;
  EXPECT_EQ(flicker.m_offsetRange, 1.5f);
  flicker.m_speed = 2.0f;
  Step(flicker, 15);
  EXPECT_NEAR(flicker.GetOffset(), 1.5f, 2e-3f);
  // A whole turn jumps back to the start.
  Levitate turn;
  Step(turn, 120);
  EXPECT_NEAR(turn.m_phase, 0.0f, 0.06f);
}

// Components in a space, built the way the factory builds them.
class InSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = std::make_shared<gputest::RecordingRenderer>();
    scene = std::make_unique<Scene>(recorder, int2(64, 64));
    space = scene->NewSpace("Test");
  }
  void TearDown() override { scene.reset(); }

  RunFolder folder;
  std::shared_ptr<gputest::RecordingRenderer> recorder;
  std::unique_ptr<Scene> scene;
  GameSpace* space = nullptr;
};

TEST_F(InSpace, LightDeath) {
  struct Case {
    const char* name;
    bool light;
    float length;
    float seconds;
    float2 offset;
    bool dead;
  };
  const Case cases[] = {
      {"halfway", true, 2.0f, 1.0f, float2(-5.0f, -1.0f), false},
      {"done", true, 2.0f, 2.0f + kFrame, float2(-10.0f, -2.0f), true},
      {"not yet", true, 2.0f, 1.9f, float2(-9.5f, -1.9f), false},
      {"no light: never dead", false, 2.0f, 5.0f, float2(0.0f, 0.0f), false},
      {"no time: dead at once", true, 0.0f, kFrame, float2(-10.0f, -2.0f), true},
      {"negative time: dead at once", true, -1.0f, kFrame, float2(-10.0f, -2.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h = scene->Add(space, c.name, {0, 0, 0})->m_handle;
    if (c.light) scene->Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(10, 2);
    scene->Attach<LightDeath>(space, h, EComponent::LightDeath)->animationLength = c.length;
    scene->Initialize(space, h);
    auto* death = Scene::Get<LightDeath>(space, h, EComponent::LightDeath);
    death->Update(1.0f);  // nothing before Start
    EXPECT_EQ(death->GetAttenuationOffset().x, 0.0f);
    death->Start();
    const int frames = static_cast<int>(std::lround(c.seconds / kFrame));
    Step(*death, frames);
    // Within a frame's share: the last step may go just past the end.
    EXPECT_NEAR(death->GetAttenuationOffset().x, c.offset.x, 10.0f * kFrame / 2.0f);
    EXPECT_NEAR(death->GetAttenuationOffset().y, c.offset.y, 2.0f * kFrame / 2.0f);
    EXPECT_EQ(death->IsDead(), c.dead);
  }
}

TEST_F(InSpace, PaintableMakesItsTextureAndSurvivesCopiesAndMoves) {
  // Slot 5 of generation 1 is handle 65541: take slots 0-4 first.
  for (int i = 0; i < 2; ++i) space->CreateEmptyObject();
  Handle h = scene->Add(space, "Canvas", {0, 0, 0})->m_handle;
  Handle r = scene->Attach(space, h, EComponent::Renderable)->m_handle;
  scene->Attach(space, h, EComponent::Paintable);
  scene->Initialize(space, h);
  const std::string name = "PAINT_TEXTURE_" + std::to_string(static_cast<int32_t>(r.GetValue()));
  const auto made = recorder->CallsNamed("CreateTexture").back();
  EXPECT_EQ(scene->Graphics().FindTexture(name), made.handle);
  EXPECT_EQ(made.values, (std::vector<int64_t>{128, 128, Kivo::R32G32B32A32_FLOAT}));
  float first[4];
  ASSERT_GE(made.bytes.size(), sizeof first);
  std::memcpy(first, made.bytes.data(), sizeof first);
  EXPECT_EQ(std::vector<float>(first, first + 4), (std::vector<float>{0, 0, 1, 1}));
  const std::vector<float>& pixels = Scene::Get<Paintable>(space, h, EComponent::Paintable)->m_pixels;
  ASSERT_EQ(pixels.size(), 128u * 128u * 4u);
  EXPECT_EQ(std::vector<float>(pixels.begin() + 8191 * 4, pixels.begin() + 8192 * 4),
            (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(std::vector<float>(pixels.begin() + 8192 * 4, pixels.begin() + 8193 * 4),
            (std::vector<float>{0, 0, 0, 0}));

  // The handle value 65541 the texture name is made of.
  Handle other = Handle(5, 1);
  EXPECT_EQ("PAINT_TEXTURE_" + std::to_string(static_cast<int32_t>(other.GetValue())), "PAINT_TEXTURE_65541");

  // Copied through the type record, moved by growing pools, destroyed.
  auto* paint = Scene::Get<Paintable>(space, h, EComponent::Paintable);
  const TypeInfo* type = GET_TYPE(Paintable);
  void* copy = nullptr;
  type->NewCopy(&copy, paint);
  EXPECT_EQ(static_cast<Paintable*>(copy)->m_pixels.size(), 65536u);
  type->Delete(copy);
  for (int i = 0; i < 1100; ++i) {
    Handle more = scene->Add(space, "More" + std::to_string(i), {0, 0, 0})->m_handle;
    scene->Attach(space, more, EComponent::Paintable);
  }
  paint = Scene::Get<Paintable>(space, h, EComponent::Paintable);
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->m_pixels.size(), 65536u);
  EXPECT_EQ(paint->m_pixels[2], 1.0f);
  space->GetGameObject(h)->RemoveComponent(EComponent::Paintable);
  // The texture stays; the renderable's texture name is untouched.
  EXPECT_TRUE(scene->Graphics().FindTexture(name).IsValid());
  EXPECT_EQ(Scene::Get<Renderable>(space, h, EComponent::Renderable)->m_TextureName, "");
}

TEST_F(InSpace, PaintableWithoutARenderableMakesNothing) {
  Handle h = scene->Add(space, "Bare", {0, 0, 0})->m_handle;
  scene->Attach(space, h, EComponent::Paintable);
  const size_t before = recorder->Count("CreateTexture");
  scene->Initialize(space, h);
  EXPECT_EQ(recorder->Count("CreateTexture"), before);
  EXPECT_TRUE(Scene::Get<Paintable>(space, h, EComponent::Paintable)->m_pixels.empty());
}

TEST_F(InSpace, RenderableHandlesFollowTheLiveRenderables) {
  g_renderableHandles.clear();
  Handle h = scene->Add(space, "Thing", {0, 0, 0})->m_handle;
  scene->Attach(space, h, EComponent::Renderable);
  scene->Initialize(space, h);
  space->GetGameObject(h)->RemoveComponent(EComponent::Renderable);
  EXPECT_TRUE(g_renderableHandles.empty());
  Handle live = scene->Attach(space, h, EComponent::Renderable)->m_handle;
  scene->Initialize(space, h);
  EXPECT_EQ(g_renderableHandles, std::vector<Handle>{live});
  // Read from a file without m_NormalTexture, the default stays.
  EXPECT_EQ(Scene::Get<Renderable>(space, h, EComponent::Renderable)->m_NormalTexture, "Periwinkle");
  space->GetGameObject(h)->RemoveComponent(EComponent::Renderable);
  EXPECT_TRUE(g_renderableHandles.empty());
}

TEST_F(InSpace, TheGlowFollowsItsPlayerWhileThePlayerIsThere) {
  // A stand-in player controller: any component of kind 18 that the game
  // logic answers for.
  static Core::ComponentCreatorType<Core::GameComponent> controllers(static_cast<int>(EComponent::PlayerController));
  scene->GetEngine().RegisterComponentType(&controllers, GET_TYPE(Core::GameComponent));
  static float4 playerColour(0.2f, 0.4f, 1.0f, 1.0f);
  Kivo::Upper().PlayerColor = [](GameSpace& s, Handle controller, float4* colour) {
    if (!s.GetHandles().Get(controller)) return false;
    *colour = playerColour;
    return true;
  };
  Handle h = scene->Add(space, "Player1", {0, 0, 0})->m_handle;
  scene->Attach(space, h, EComponent::PlayerController);
  scene->Attach<EmissiveComponent>(space, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 1, 1, 1);
  Handle alone = scene->Add(space, "Beacon", {0, 0, 0})->m_handle;
  scene->Attach<EmissiveComponent>(space, alone, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 1, 1, 1);
  scene->Initialize(space, h);
  scene->Initialize(space, alone);
  auto* glow = Scene::Get<EmissiveComponent>(space, h, EComponent::EmissiveComponent);
  EXPECT_EQ(glow->m_emittedColor.z, 1.0f);
  EXPECT_EQ(glow->m_emittedColor.x, 0.2f);
  EXPECT_EQ(Scene::Get<EmissiveComponent>(space, alone, EComponent::EmissiveComponent)->m_emittedColor.x, 1.0f);
  playerColour = float4(1.0f, 0.15f, 0.15f, 1.0f);
  glow->UpdateFromPlayer();
  EXPECT_EQ(glow->m_emittedColor.x, 1.0f);
  space->GetGameObject(h)->RemoveComponent(EComponent::PlayerController);
  playerColour = float4(0, 1, 0, 1);
  glow = Scene::Get<EmissiveComponent>(space, h, EComponent::EmissiveComponent);
  glow->UpdateFromPlayer();
  EXPECT_EQ(glow->m_emittedColor.x, 1.0f);  // the last colour it had
  EXPECT_EQ(glow->m_emittedColor.y, 0.15f);
  Kivo::Upper().PlayerColor = nullptr;
}

// ---------------------------------------------------------------- particles

float RecordFloat(const ParticleSystem& system, int record, int byte) {
  float v;
  std::memcpy(&v, system.GetRecordImage() + record * ParticleSystem::kRecordBytes + byte, sizeof v);
  return v;
}

TEST_F(InSpace, Particles) {
  // The game's random sequence from its start.
  SeedRandom(1);
  std::vector<int> first;
  for (int i = 0; i < 6; ++i) first.push_back(Random());
  EXPECT_EQ(first, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724}));

  // The first system made draws its velocity from there, z first.
  SeedRandom(1);
  ParticleSystem fresh;
  EXPECT_NEAR(fresh.m_particleVel.x, -1.840175f, 1e-5f);
  EXPECT_NEAR(fresh.m_particleVel.y, 0.381512f, 1e-5f);
  EXPECT_NEAR(fresh.m_particleVel.z, -2.992492f, 1e-5f);

  auto emitter = [&](const std::string& name, bool transform) {
    Handle h = transform ? scene->Add(space, name, {1, 2, 3})->m_handle : space->CreateEmptyObject()->m_handle;
    scene->Attach(space, h, EComponent::ParticleSystem);
    scene->Initialize(space, h);
    return h;
  };
  auto system = [&](Handle h) { return Scene::Get<ParticleSystem>(space, h, EComponent::ParticleSystem); };

  // The first update spawns every slot below the count, none drawn yet.
  Handle a = emitter("A", true);
  system(a)->Update(kFrame);
  EXPECT_EQ(system(a)->GetLiveCount(), 0);
  for (int i = 0; i < 200; ++i) {
    const Particle& p = system(a)->GetParticles()[static_cast<size_t>(i)];
    EXPECT_EQ(p.alive, i < 100) << i;
    if (i < 100) {
      EXPECT_EQ(p.age, 0.0f);
    }
  }
  EXPECT_EQ(system(a)->GetParticles()[0].position.x, 1.0f);

  // Without variance the life is exact and one draw fewer is made.
  auto drawsOfOneSpawn = [&](float lifeVariance) {
    Handle h = emitter("Spawn", true);
    system(h)->m_particleCount = 1;
    system(h)->m_particleLifeTimeVariance = lifeVariance;
    SeedRandom(12345);
    system(h)->Update(kFrame);
    const int next = Random();
    SeedRandom(12345);
    int draws = 0;
    while (Random() != next && draws < 100) ++draws;
    return std::make_pair(draws, system(h)->GetParticles()[0].life);
  };
  const auto varied = drawsOfOneSpawn(2.0f);
  const auto exact = drawsOfOneSpawn(0.0f);
  EXPECT_EQ(varied.first, 7);  // life 1, velocity 3, the unused size 3
  EXPECT_EQ(exact.first, 6);
  EXPECT_EQ(exact.second, 2.0f);

  // A particle of life 2 at age 1 is written halfway, at its bytes.
  Handle d = emitter("D", true);
  ParticleSystem* s = system(d);
  s->m_particleCount = 1;
  s->m_particleLifeTimeVariance = 0.0f;
  s->m_particleScale = float3(2, 4, 0);
  s->m_particleEndScale = float3(0, 0, 0);
  s->m_particleTint = float4(1, 0, 0, 1);
  s->m_particleEndTint = float4(0, 0, 1, 0);
  s->Update(kFrame);  // spawns
  s->Update(1.0f);
  ASSERT_EQ(s->GetLiveCount(), 1);
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 12), 1.0f);   // size x
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 28), 2.0f);   // size y
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 32), 0.5f);   // red
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 40), 0.5f);   // blue
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 44), 0.5f);   // alpha
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 16), 0.0f);
  EXPECT_FLOAT_EQ(RecordFloat(*s, 0, 20), 0.0f);

  // The custom step wins over the frame's.
  s->m_useCustomDeltaTime = true;
  s->m_customDeltaTime = 0.25f;
  const float age = s->GetParticles()[0].age;
  s->Update(5.0f);
  EXPECT_FLOAT_EQ(s->GetParticles()[0].age, age + 0.25f);

  // A count past 200 is used as 200 (nothing written past the records),
  // one below 0 as 0.
  Handle e = emitter("E", true);
  system(e)->m_particleCount = 250;
  system(e)->m_particleLifeTimeVariance = 0.0f;
  system(e)->Update(kFrame);
  system(e)->Update(kFrame);
  EXPECT_EQ(system(e)->GetLiveCount(), 200);
  EXPECT_EQ(system(e)->GetIndexCount(), 1200);
  system(e)->m_particleCount = -3;
  system(e)->Update(kFrame);
  EXPECT_EQ(system(e)->GetLiveCount(), 0);

  // No Transform: nothing spawns.
  Handle f = emitter("F", false);
  system(f)->Update(kFrame);
  system(f)->Update(kFrame);
  EXPECT_EQ(system(f)->GetLiveCount(), 0);
  EXPECT_FALSE(system(f)->GetParticles()[0].alive);
}

TEST_F(InSpace, ASystemThatIsNotLoopingStopsWhenItsLifeIsSpent) {
  Handle h = scene->Add(space, "Burst", {0, 0, 0})->m_handle;
  auto* s = scene->Attach<ParticleSystem>(space, h, EComponent::ParticleSystem);
  s->m_systemIsLooping = false;
  s->m_systemLifeTime = 1.0f;
  s->m_particleLifeTimeVariance = 0.0f;
  scene->Initialize(space, h);
  const ParticleSystem* system = Scene::Get<ParticleSystem>(space, h, EComponent::ParticleSystem);
  // Four updates a frame of 1/60 s: 1 s of life lasts 60 views (15
  // frames), one more when the sum of the steps falls just short of 1.
  int draws = 0, lateDraws = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    recorder->ClearCalls();
    scene->Frames(1);
    for (const auto& c : recorder->CallsNamed("UpdateResource"))
      if (c.values[0] == ParticleSystem::kImageBytes) (frame > 16 ? lateDraws : draws) += 1;
  }
  EXPECT_GE(draws, 60);
  EXPECT_LE(draws, 61);
  EXPECT_EQ(lateDraws, 0);
  EXPECT_LE(system->m_systemLifeTime, 0.0f);
  EXPECT_GT(system->m_systemLifeTime, -0.1f);
}

}  // namespace
}  // namespace gfxtest
