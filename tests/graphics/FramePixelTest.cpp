// What the frame puts on the screen, through the real back end and the
// game's shaders, at 320 x 180 (quarters of 160 x 90): one table of small
// scenes, each checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>

#include "GraphicsFixture.h"
#include "graphics/Camera.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"

namespace gfxtest {
namespace {

// Particles that keep one size and one colour all their life, each
// starting at `velocity` give or take `spread`, all living alike.
void SteadyParticles(ParticleSystem* system, int count, float3 velocity, float3 spread, float size, float4 tint) {
  system->m_particleCount = count;
  system->m_particleLifeTimeVariance = 0.0f;
  system->m_particleVel = velocity;
  system->m_particleVelVariance = spread;
  system->m_particleScale = float3(size, size, 0);
  system->m_particleEndScale = float3(size, size, 0);
  system->m_particleTint = tint;
  system->m_particleEndTint = tint;
}

constexpr int kWidth = 320, kHeight = 180, kQuarterW = 160, kQuarterH = 90;

struct Picture {
  std::vector<uint8_t> pixels;
  Rgba At(int x, int y) const { return Pixel(pixels, kWidth, x, y); }
  bool Black(int x, int y) const { return At(x, y) == Rgba{0, 0, 0, 255}; }
};

int Brightness(const Rgba& p) { return p[0] + p[1] + p[2]; }

class FramePixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new RunFolder();
    folder->PutPng("textures/normal/White.png", 4, 4, {255, 255, 255, 255});
    folder->PutPng("textures/normal/Black.png", 4, 4, {0, 0, 0, 255});
    folder->PutPng("textures/normal/Periwinkle.png", 4, 4, {128, 128, 255, 255});
    folder->PutPng("textures/emissive/WhiteGlow.png", 4, 4, {255, 255, 255, 255});
    folder->PutPng("textures/emissive/NoGlow.png", 4, 4, {0, 0, 0, 255});
    // A picture of transparent black, and a file that is no picture.
    folder->PutPng("textures/normal/ClearBlack.png", 4, 4, {0, 0, 0, 0});
    folder->PutText("textures/normal/Broken.png", "not a picture");
    // A model file whose extension is in upper case, as some tools write them.
    TestSupport::WriteFile(folder->Path() / "models/Ball.KIVO",
                           TestSupport::ReadFile(TestSupport::GameDir() / "models/Ball.kivo"));
    scene = new Scene(HeadlessRenderer(int2(kWidth, kHeight)), int2(kWidth, kHeight));
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
    delete folder;
    folder = nullptr;
  }
  void TearDown() override {
    scene->Clear();
    SetGamePaused(false);
    Platform::SetEditorOn(false);
    if (scene->Graphics().IsDebugDraw()) scene->Graphics().ToggleDebugDraw();
    scene->Graphics().SetUITexture(Kivo::ResourceHandle());
  }

  static Picture Shoot(int frames = 1) {
    scene->Frames(frames);
    return Picture{BackBuffer(scene->Graphics())};
  }

  // A renderable object; returns its handle.
  static Handle Thing(GameSpace* space, const std::string& name, const char* model, float3 at, float3 scale,
                      const char* diffuse, const char* glow = "NoGlow") {
    Handle h = scene->Add(space, name, at, scale)->m_handle;
    auto* r = scene->Attach<Renderable>(space, h, EComponent::Renderable);
    r->m_ModelName = model;
    r->m_TextureName = diffuse;
    r->m_NormalTexture = "Periwinkle";
    r->m_EmissiveTexture = glow;
    return h;
  }

  // The screen column of a world point seen by camera i in its quarter.
  static float ScreenX(int camera, float3 p) {
    Camera* c = scene->Graphics().GetCamera(camera);
    matrix4 view;
    c->ComputeViewMatrix(view);
    const float4 clip = c->GetProjection().GetTransposed() * (view.GetTransposed() * float4(p, 1.0f));
    return (clip.x / clip.w + 1.0f) * 0.5f * kQuarterW;
  }

  // The scene every camera looks at: a wall, a box before it, a lamp with
  // invisible sparks.
  static void BuildFourAlikeScene() {
    GameSpace* s = scene->NewSpace("Test");
    scene->Initialize(s, Thing(s, "Back", "Cube", {0, 0, 6}, {8, 8, 1}, "White"));
    scene->Initialize(s, Thing(s, "Front", "Cube", {1, 0, 4}, {2, 2, 1}, "White"));
    Handle lamp = scene->Add(s, "Lamp", {0, 2, 2})->m_handle;
    auto* light = scene->Attach<PointLight>(s, lamp, EComponent::PointLight);
    light->m_LightColor = float4(1, 0.8f, 0.6f, 1);
    light->m_RangeAttenuation = float2(12, 2);
    auto* sparks = scene->Attach<ParticleSystem>(s, lamp, EComponent::ParticleSystem);
    sparks->m_systemIsVisible = false;
    sparks->m_particleBlendMode = Kivo::AdditiveAlpha;
    scene->Initialize(s, lamp);
  }
  static void ExpectFourAlike(const Picture& p) {
    // Up to 1 apart: the quarters' pixel centres are different numbers.
    auto near = [](const Rgba& a, const Rgba& b) {
      for (int c = 0; c < 4; ++c)
        if (std::abs(a[c] - b[c]) > 1) return false;
      return true;
    };
    int lit = 0;
    for (int y = 0; y < kQuarterH; ++y)
      for (int x = 0; x < kQuarterW; ++x) {
        const Rgba first = p.At(x, y);
        lit += Brightness(first) > 60 ? 1 : 0;
        ASSERT_TRUE(near(p.At(x + kQuarterW, y), first)) << x << "," << y;
        ASSERT_TRUE(near(p.At(x, y + kQuarterH), first)) << x << "," << y;
        ASSERT_TRUE(near(p.At(x + kQuarterW, y + kQuarterH), first)) << x << "," << y;
      }
    EXPECT_GT(lit, 500);
  }

  static RunFolder* folder;
  static Scene* scene;
};

RunFolder* FramePixels::folder = nullptr;
Scene* FramePixels::scene = nullptr;


TEST_F(FramePixels, Clear) {
  const Picture p = Shoot(2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_TRUE(p.Black(x, y)) << x << "," << y;
}

TEST_F(FramePixels, LitSphere) {
  GameSpace* s = scene->NewSpace("Test");
  scene->Initialize(s, Thing(s, "Ball", "Sphere", {0, 0, 0}, {1, 1, 1}, "White"));
  Handle lamp = scene->Add(s, "Lamp", {3, 0, 0})->m_handle;
  auto* light = scene->Attach<PointLight>(s, lamp, EComponent::PointLight);
  light->m_LightColor = float4(1, 1, 1, 1);
  light->m_RangeAttenuation = float2(10, 2);
  scene->Initialize(s, lamp);
  scene->Aim(0, {0, 0, -4}, {0, 0, 0});
  scene->TurnAwayAllBut(0);
  const Picture p = Shoot();

  const float centre = ScreenX(0, {0, 0, 0});
  const bool lightOnTheRight = ScreenX(0, {3, 0, 0}) > centre;
  // Along the middle row: the sphere spans the middle; the lit side is the
  // light's, the other side shows only the ambient.
  const int row = kQuarterH / 2;
  int lit = 0, dark = 0, litCount = 0, darkCount = 0, darkMax = 0, darkMin = 765, litMax = 0;
  for (int x = 0; x < kQuarterW; ++x) {
    const Rgba c = p.At(x, row);
    if (Brightness(c) == 0) continue;
    const bool lightSide = (static_cast<float>(x) > centre) == lightOnTheRight;
    if (std::fabs(static_cast<float>(x) - centre) < 4.0f) continue;
    if (lightSide) {
      lit += Brightness(c);
      ++litCount;
      litMax = std::max(litMax, Brightness(c));
    } else {
      dark += Brightness(c);
      ++darkCount;
      darkMax = std::max(darkMax, Brightness(c));
      darkMin = std::min(darkMin, Brightness(c));
    }
  }
  ASSERT_GT(litCount, 5);
  ASSERT_GT(darkCount, 5);
  // The light stands level with the sphere, so only the part of its side
  // turned more than a third toward the light is lit; the rest of that side
  // and all of the other show the same ambient.
  EXPECT_GT(lit / litCount, dark / darkCount + 20);
  EXPECT_GT(litMax, 4 * std::max(1, dark / darkCount));
  EXPECT_LE(darkMax - darkMin, 3);
  EXPECT_LT(darkMax, 3 * 40);
  EXPECT_TRUE(p.Black(2, 2));
  EXPECT_TRUE(p.Black(kQuarterW - 3, kQuarterH - 3));
}

TEST_F(FramePixels, OnlyTheFirstQuarterSeesWhatOnlyCameraZeroSees) {
  GameSpace* s = scene->NewSpace("Test");
  Handle h = Thing(s, "Wall", "Cube", {0, 0, 2}, {20, 20, 1}, "Black", "WhiteGlow");
  scene->Attach<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 1, 1, 1);
  scene->Initialize(s, h);
  scene->Aim(0, {0, 0, 0}, {0, 0, 1});
  scene->TurnAwayAllBut(0);
  const Picture p = Shoot();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x < kQuarterW && y < kQuarterH;
      ASSERT_EQ(!p.Black(x, y), inside) << x << "," << y;
    }
}

TEST_F(FramePixels, AModelFileWithAnUpperCaseExtensionDraws) {
  ASSERT_NE(scene->Graphics().GetMeshTable().Find("Ball"), nullptr);
  GameSpace* s = scene->NewSpace("Test");
  Handle h = Thing(s, "Ball", "Ball", {0, 0, 0}, {2, 2, 2}, "Black", "WhiteGlow");
  scene->Attach<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 1, 1, 1);
  scene->Initialize(s, h);
  scene->Aim(0, {0, 0, -4}, {0, 0, 0});
  scene->TurnAwayAllBut(0);
  const Picture p = Shoot();
  int lit = 0;
  for (int y = 0; y < kQuarterH; ++y)
    for (int x = 0; x < kQuarterW; ++x) lit += !p.Black(x, y);
  EXPECT_FALSE(p.Black(kQuarterW / 2, kQuarterH / 2));
  EXPECT_GT(lit, kQuarterW * kQuarterH / 20);
}

// Each view starts its surfaces without blending, whatever blend mode the
// particles of the view before left, and every camera tilts with its aim:
// four cameras posed alike see one picture four times.
TEST_F(FramePixels, FourCamerasInOnePlaceSeeOnePicture) {
  BuildFourAlikeScene();
  for (int i = 0; i < 4; ++i) scene->Aim(i, {0, 0, 0}, {0, 0, 1});
  ExpectFourAlike(Shoot());
}

TEST_F(FramePixels, FourCamerasPitchedAlikeSeeOnePicture) {
  BuildFourAlikeScene();
  for (float pitch : {-10.0f, 10.0f}) {
    SCOPED_TRACE(pitch);
    // As the players pose their cameras: a place and an aim, nothing else.
    const float p = pitch * 3.1415927f / 180.0f;
    for (int i = 0; i < 4; ++i) {
      Camera* c = scene->Graphics().GetCamera(i);
      c->SetPosition(float4(0, 0, 0, 0));
      c->SetLookDirection(float4(0, std::sin(p), std::cos(p), 0));
    }
    ExpectFourAlike(Shoot());
  }
}

TEST_F(FramePixels, OverlayOverAnEmptyFrame) {
  Kivo::ResourceHandle red;
  const uint8_t texel[4] = {255, 0, 0, 128};
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), texel, texel + 4);
  scene->Graphics().GetRenderer()->CreateTexture(red, pixels.data(), int2(4, 4), Kivo::R8G8B8A8_UNORM);
  scene->Graphics().SetUITexture(red);
  const Picture p = Shoot();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgba c = p.At(x, y);
      ASSERT_NEAR(c[0], 128, 1) << x << "," << y;
      ASSERT_EQ(c[1], 0);
      ASSERT_EQ(c[2], 0);
      ASSERT_EQ(c[3], 255);
    }
  scene->Graphics().SetUITexture(Kivo::ResourceHandle());
  scene->Graphics().GetRenderer()->ReleaseResource(red);
}

TEST_F(FramePixels, GlowTakesTheEmissiveColourAndTheFade) {
  GameSpace* s = scene->NewSpace("Test");
  Handle h = Thing(s, "Glow", "Cube", {0, 0, 3}, {6, 6, 1}, "Black", "WhiteGlow");
  scene->Attach<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 0, 0, 1);
  scene->Initialize(s, h);
  scene->Aim(0, {0, 0, 0}, {0, 0, 1});
  scene->TurnAwayAllBut(0);
  Rgba c = Shoot().At(kQuarterW / 2, kQuarterH / 2);
  EXPECT_EQ(c, (Rgba{255, 0, 0, 255}));

  auto* fade = scene->Attach<Fade>(s, h, EComponent::Fade);
  fade->m_opacity = 0.5f;
  fade->m_update = false;
  c = Shoot().At(kQuarterW / 2, kQuarterH / 2);
  EXPECT_NEAR(c[0], 128, 2);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 0);
}

// Nothing is clipped at the near plane: a fixed surface nearer than it (a
// wall the camera touches) shows, in every view, however much of the view
// it covers.
TEST_F(FramePixels, ASurfaceNearerThanTheNearPlaneShowsItsGlow) {
  GameSpace* s = scene->NewSpace("Test");
  // Its front face half a unit ahead, across the whole view.
  Handle h = Thing(s, "Close", "Cube", {0, 0, 0.8f}, {8, 8, 0.6f}, "Black", "WhiteGlow");
  scene->Attach<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 0, 0, 1);
  scene->Initialize(s, h);
  for (int i = 0; i < 4; ++i) scene->Aim(i, {0, 0, 0}, {0, 0, 1});
  const Picture p = Shoot();
  for (int view = 0; view < 4; ++view) {
    SCOPED_TRACE(view);
    const int x0 = (view % 2) * kQuarterW, y0 = (view / 2) * kQuarterH;
    for (int y = y0 + 1; y < y0 + kQuarterH - 1; y += 4)
      for (int x = x0 + 1; x < x0 + kQuarterW - 1; x += 4) ASSERT_EQ(p.At(x, y), (Rgba{255, 0, 0, 255})) << x << "," << y;
  }
}

TEST_F(FramePixels, ParticlesAroundTheEmitterStillWhilePaused) {
  GameSpace* s = scene->NewSpace("Test");
  Handle h = scene->Add(s, "Emitter", {0, 0, 0})->m_handle;
  auto* system = scene->Attach<ParticleSystem>(s, h, EComponent::ParticleSystem);
  SteadyParticles(system, 60, float3(0, 0, 0), float3(0.3f, 0.3f, 0.3f), 0.6f, float4(1, 0, 0, 1));
  system->m_particleLifeTime = 2.0f;
  scene->Initialize(s, h);
  scene->Aim(0, {0, 0, -5}, {0, 0, 0});
  scene->TurnAwayAllBut(0);
  const Picture moving = Shoot(10);
  int red = 0;
  for (int y = kQuarterH / 2 - 10; y < kQuarterH / 2 + 10; ++y)
    for (int x = kQuarterW / 2 - 10; x < kQuarterW / 2 + 10; ++x) {
      const Rgba c = moving.At(x, y);
      if (c[0] > 100 && c[1] < 20 && c[2] < 20) ++red;
    }
  EXPECT_GT(red, 20);
  for (int y = 0; y < kHeight; ++y)
    for (int x = kQuarterW; x < kWidth; ++x) ASSERT_TRUE(moving.Black(x, y)) << x << "," << y;

  SetGamePaused(true);
  const Picture before = Shoot();
  const Picture after = Shoot(10);
  EXPECT_TRUE(before.pixels == after.pixels);
}

// A glowing ball with a trail of green particles, one and a half units in
// front of camera 0 (its sphere of radius 1 reaches nearer than the near
// plane) and eight in front of camera 1. When it moves (a shot: a ghost
// body; a player: a dynamic one) view 0 leaves it and its particles out,
// view 1 shows both; a fixed one (a static body, or none) shows in both.
TEST_F(FramePixels, SomethingMovingAtACameraIsLeftOutOfThatViewOnly) {
  const struct {
    const char* name;
    bool body, dynamic, ghost;
    bool inView0;
  } cases[] = {{"shot", true, true, true, false},
               {"player", true, true, false, false},
               {"static", true, false, false, true},
               {"no body", false, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scene->Clear();
    GameSpace* s = scene->NewSpace("Test");
    Handle h = Thing(s, "Ball", "Sphere", {0, 0, 0}, {1, 1, 1}, "Black", "WhiteGlow");
    scene->Attach<EmissiveComponent>(s, h, EComponent::EmissiveComponent)->m_emittedColor = float4(1, 0, 1, 1);
    if (c.body) {
      auto* body = scene->Attach<Physics::RigidBody>(s, h, EComponent::RigidBody);
      body->SetState(c.dynamic ? Physics::kDynamic : Physics::kStatic);
      body->SetGhost(c.ghost);
    }
    auto* trail = scene->Attach<ParticleSystem>(s, h, EComponent::ParticleSystem);
    SteadyParticles(trail, 40, float3(0, 0, 0), float3(0.2f, 0.2f, 0.2f), 3.0f, float4(0, 1, 0, 1));
    scene->Initialize(s, h);
    scene->Aim(0, {0, 0, -1.5f}, {0, 0, 0});
    scene->Aim(1, {0, 0, -8}, {0, 0, 0});
    scene->Aim(2, {0, 500, 0}, {0, 1000, 1});
    scene->Aim(3, {0, 510, 0}, {0, 1000, 1});
    const Picture p = Shoot(3);
    // What shows at the middle and at a corner of each of the two views.
    auto shows = [&](int x0, int y0) {
      const Rgba middle = p.At(x0 + kQuarterW / 2, y0 + kQuarterH / 2);
      const Rgba corner = p.At(x0 + kQuarterW / 2 - 30, y0 + kQuarterH / 2 - 20);
      return Brightness(middle) > 100 || Brightness(corner) > 100;
    };
    EXPECT_EQ(shows(0, 0), c.inView0);
    EXPECT_TRUE(shows(kQuarterW, 0));
    // Nothing but the ball and its trail is there: view 0 without them is
    // black.
    if (!c.inView0) {
      for (int y = 0; y < kQuarterH; ++y)
        for (int x = 0; x < kQuarterW; ++x) ASSERT_TRUE(p.Black(x, y)) << x << "," << y;
    }
  }
}

// Two systems, red on the left and green on the right. Each system's last
// update is what the last view (camera 3) draws; paused, every system
// draws its own particles from there, still, not the last updated
// system's.
TEST_F(FramePixels, EachPausedSystemDrawsItsOwnParticles) {
  GameSpace* s = scene->NewSpace("Test");
  for (const auto& [name, x, tint] : {std::make_tuple("Red", -1.5f, float4(1, 0, 0, 1)),
                                      std::make_tuple("Green", 1.5f, float4(0, 1, 0, 1))}) {
    Handle h = scene->Add(s, name, {x, 0, 0})->m_handle;
    auto* system = scene->Attach<ParticleSystem>(s, h, EComponent::ParticleSystem);
    SteadyParticles(system, 40, float3(0, 0.2f, 0), float3(0.3f, 0.3f, 0.3f), 0.4f, tint);
    system->m_particleLifeTime = 2.0f;
    scene->Initialize(s, h);
  }
  scene->Aim(3, {0, 0, -6}, {0, 0, 0});
  scene->TurnAwayAllBut(3);
  auto count = [](const Picture& p, int channel, int x0, int x1) {
    int n = 0;
    for (int y = kQuarterH; y < kHeight; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgba c = p.At(x, y);
        n += c[channel] > 100 && c[(channel + 1) % 3] < 30 && c[(channel + 2) % 3] < 30;
      }
    return n;
  };
  const Picture moving = Shoot(10);
  // Red on the left half of the quarter, green on the right.
  const int middle = kQuarterW + kQuarterW / 2;
  EXPECT_GT(count(moving, 0, kQuarterW, middle), 20);
  EXPECT_GT(count(moving, 1, middle, kWidth), 20);
  EXPECT_EQ(count(moving, 0, middle, kWidth), 0);
  EXPECT_EQ(count(moving, 1, kQuarterW, middle), 0);

  SetGamePaused(true);
  const Picture paused = Shoot();
  const Picture later = Shoot(10);
  EXPECT_TRUE(paused.pixels == moving.pixels);
  EXPECT_TRUE(later.pixels == paused.pixels);
}

TEST_F(FramePixels, ColliderOutlinesAppearTheFrameAfter) {
  GameSpace* s = scene->NewSpace("Test");
  Handle h = scene->Add(s, "Box", {0, 0, 0})->m_handle;
  scene->Attach<Physics::BoxCollider>(s, h, EComponent::BoxCollider)->m_Box.m_HalfExtents = float4(1, 2, 3, 0);
  scene->Initialize(s, h);
  scene->Aim(0, {12, 6, -12}, {0, 0, 0});
  scene->TurnAwayAllBut(0);
  scene->Frames(1);
  scene->Graphics().ToggleDebugDraw();
  auto yellow = [](const Picture& p) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (p.At(x, y) == Rgba{255, 255, 0, 255}) ++n;
    return n;
  };
  EXPECT_EQ(yellow(Shoot()), 0);
  EXPECT_GT(yellow(Shoot()), 40);
}

// Only a texture the game could not read shows the missing-texture checker
// (and is reported, once); a file of transparent black pixels is drawn as
// it is: black.
TEST_F(FramePixels, OnlyATextureThatCouldNotBeReadShowsTheChecker) {
  const struct {
    const char* texture;
    bool checker;
  } cases[] = {{"Nope", true}, {"Broken", true}, {"ClearBlack", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    scene->Clear();
    GameSpace* s = scene->NewSpace("Test");
    scene->Initialize(s, Thing(s, "Crate", "Cube", {0, 0, 3}, {4, 4, 1}, c.texture));
    scene->Aim(0, {0, 0, 0}, {0, 0, 1});
    scene->TurnAwayAllBut(0);
    TestSupport::CaptureFd err(2);
    const Picture p = Shoot(3);
    const std::string reports = err.Stop();
    int magenta = 0, black = 0;
    for (int y = 30; y < 60; ++y)
      for (int x = 50; x < 110; ++x) {
        const Rgba colour = p.At(x, y);
        if (colour[0] > 60 && colour[2] > 60 && colour[1] < 10 && std::abs(colour[0] - colour[2]) < 8) ++magenta;
        if (colour == Rgba{0, 0, 0, 255}) ++black;
      }
    EXPECT_EQ(magenta > 100, c.checker) << magenta;
    EXPECT_GT(black, 100);
    const std::string report = std::string("Crate: no texture named \"") + c.texture + "\"";
    size_t count = 0;
    for (size_t at = reports.find(report); at != std::string::npos; at = reports.find(report, at + 1)) ++count;
    EXPECT_EQ(count, c.checker ? 1u : 0u) << reports;
  }
}

TEST_F(FramePixels, TheEditorSeesOneViewOfTheSky) {
  Platform::SetEditorOn(true);
  scene->Aim(0, {0, 2, 0}, {1, 2, 3});
  const Picture p = Shoot();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgba c = p.At(x, y);
      ASSERT_EQ(c[1], (383 - c[0]) % 256) << x << "," << y;
      ASSERT_EQ(c[2], (255 - c[0]) % 128) << x << "," << y;
      ASSERT_EQ(c[3], 255);
    }
}

}  // namespace
}  // namespace gfxtest
