// The frame's savings: the light pass shades a light only inside the box
// around its outline; and none of the savings changes a pixel: every arena
// at the game's size, seen from where the players stand and from a ring
// around it, drawn as the game draws it and drawn the plain way (every
// renderable in every view, in pool order, every target cleared every
// frame, every light over its whole view), the two frames compared byte for
// byte. A frame that differs is written to the build folder's artifacts/
// with the plain one beside it.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Base/math/Random.h"
#include "GraphicsFixture.h"
#include "compat/d3d11/Gl.h"
#include "graphics/RenderComponents.h"
#include "platform/GameLinks.h"

namespace gfxtest {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1366, kHeight = 768;
constexpr int kFramesPerLook = 4;

// The fragments the light pass shades, as the driver counts them.
struct LightFragments {
  GLuint query = 0;
  uint64_t total = 0;
  LightFragments() { glGenQueries(1, &query); }
  ~LightFragments() { glDeleteQueries(1, &query); }
  static void Mark(void* context, int part, bool begin) {
    auto* self = static_cast<LightFragments*>(context);
    if (part != KivoGraphics::kPartLights) return;
    if (begin) {
      glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, self->query);
      return;
    }
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
    GLuint64 count = 0;
    glGetQueryObjectui64v(self->query, GL_QUERY_RESULT, &count);
    self->total += count;
  }
};

// Camera 0 looks along +z from the origin into a quarter of 160 x 90, the
// other three up into the empty sky far above; one light at a time.
TEST(LightPass, ShadesALightOnlyInsideTheBoxAroundItsOutline) {
  RunFolder folder;
  Scene scene(HeadlessRenderer(int2(320, 180)), int2(320, 180));
  scene.Aim(0, float3(0, 0, 0), float3(0, 0, 1));
  scene.TurnAwayAllBut(0);
  LightFragments shaded;
  scene.Graphics().SetPartTimer(&LightFragments::Mark, &shaded);
  const struct {
    const char* where;
    float3 at;
    float range;
    uint64_t least, most;
  } kLights[] = {
      {"around the camera: the whole view (counted in blocks of 4 x 4 per triangle)", {0, 0, 2}, 4, 160 * 90, 16000},
      {"straight ahead, far: a box of about 15 x 15", {0, 0, 40}, 2, 100, 600},
      {"beside the camera, out of its view", {8, 0, 3}, 4, 0, 0},
      {"behind the camera", {0, 0, -10}, 4, 0, 0},
  };
  for (const auto& light : kLights) {
    GameSpace* space = scene.NewSpace("Lights");
    Handle h = scene.Add(space, "Light", light.at)->m_handle;
    scene.Attach<PointLight>(space, h, EComponent::PointLight)->m_RangeAttenuation = float2(light.range, 1);
    scene.Initialize(space, h);
    shaded.total = 0;
    scene.Frames(1);
    EXPECT_GE(shaded.total, light.least) << light.where;
    EXPECT_LE(shaded.total, light.most) << light.where;
    scene.Clear();
  }
  scene.Graphics().SetPartTimer(nullptr, nullptr);
}

// The game's run folder, but for a light pass that puts every light over
// its whole view (the light's shaders decide which pixels a light visits;
// the pixels it changes are its pixel shader's business).
class PlainRunFolder {
 public:
  PlainRunFolder() {
    for (const auto& entry : fs::directory_iterator(TestSupport::GameDir()))
      if (entry.path().filename() != "shaders")
        fs::create_symlink(entry.path(), m_dir.Path() / entry.path().filename());
    fs::create_directories(m_dir.Path() / "shaders");
    for (const auto& entry : fs::directory_iterator(TestSupport::GameDir() / "shaders"))
      fs::copy_file(entry.path(), m_dir.Path() / "shaders" / entry.path().filename());
    fs::copy_file(TestSupport::SourceDir() / "tests/graphics/fixtures/whole-view-lights/PointLightVS.hlsl",
                  m_dir.Path() / "shaders/PointLightVS.hlsl", fs::copy_options::overwrite_existing);
  }
  const fs::path& Path() const { return m_dir.Path(); }

 private:
  TestSupport::TempDir m_dir;
};

Core::Transform* TransformOf(Core::GameObject* o) {
  return o ? dynamic_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
}

float3 Xyz(const float4& v) { return float3(v.x, v.y, v.z); }

// Camera i where player i's will be: over the player, 5 units along the
// level direction to the ball.
void LookFromThePlayers(Scene& scene) {
  GameSpace* space = scene.GetEngine().GetGameSpaces().at(0);
  Core::Transform* ball = TransformOf(space->FindObjectByName("Light"));
  for (int i = 0; i < 4; ++i) {
    Core::Transform* player = TransformOf(space->FindObjectByName("Player" + std::to_string(i + 1)));
    ASSERT_NE(player, nullptr) << "Player" << i + 1;
    float4 aim = ball ? *ball->GetTranslation() - *player->GetTranslation() : *player->GetForward();
    aim.y = 0.0f;
    aim.w = 0.0f;
    aim.Normalize();
    const float3 at = Xyz(*player->GetTranslation() + *player->GetUp() + aim * 5.0f);
    scene.Aim(i, at, at + Xyz(aim));
  }
}

// The four cameras on a ring above the arena, looking at its middle.
void LookFromARing(Scene& scene) {
  float3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  GameSpace* space = scene.GetEngine().GetGameSpaces().at(0);
  for (int k = 0; k < space->GetObjectCount(); ++k)
    if (Core::Transform* t = TransformOf(space->GetObjectAt(k))) {
      const float3 p = Xyz(*t->GetTranslation());
      lo = float3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = float3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
  const float3 middle = (lo + hi) * 0.5f;
  const float radius = 0.6f * std::max(hi.x - lo.x, hi.z - lo.z);
  for (int i = 0; i < 4; ++i) {
    const float angle = 0.4f + static_cast<float>(i) * 1.6f;
    scene.Aim(i, middle + float3(std::cos(angle) * radius, 0.3f * radius, std::sin(angle) * radius), middle);
  }
}

struct Look {
  const char* name;
  void (*place)(Scene&);
};
const Look kLooks[] = {{"players", &LookFromThePlayers}, {"ring", &LookFromARing}};

// The frames of each look, drawn from the run folder with the savings on
// or off; the editor's one view with the collider outlines when asked.
std::vector<std::vector<uint8_t>> Shoot(const fs::path& runFolder, const std::string& level, bool savings,
                                        bool editor) {
  TestSupport::ScopedCwd cwd(runFolder);
  // The particles' spread as at the start of a run.
  SeedRandom(1);
  Scene scene(HeadlessRenderer(int2(kWidth, kHeight)), int2(kWidth, kHeight));
  scene.GetEngine().LoadLevel(level);
  scene.Graphics().SetSavings(savings);
  scene.Graphics().SetCulling(savings);
  if (editor) {
    Platform::SetEditorOn(true);
    scene.Graphics().ToggleDebugDraw();
  }
  std::vector<std::vector<uint8_t>> shots;
  for (const Look& look : kLooks) {
    look.place(scene);
    scene.Frames(kFramesPerLook);
    shots.push_back(BackBuffer(scene.Graphics()));
  }
  Platform::SetEditorOn(false);
  return shots;
}

void ExpectTheSame(const std::string& what, const std::vector<uint8_t>& saved, const std::vector<uint8_t>& plain) {
  ASSERT_EQ(saved.size(), plain.size()) << what;
  ASSERT_EQ(saved.size(), static_cast<size_t>(kWidth) * kHeight * 4) << what;
  size_t differing = 0;
  for (size_t i = 0; i < saved.size(); i += 4)
    if (!std::equal(&saved[i], &saved[i] + 4, &plain[i])) ++differing;
  EXPECT_EQ(differing, 0u) << what << ": pixels that differ";
  if (differing == 0) return;
  const fs::path artifacts = fs::path(VANTOREL_BINARY_DIR) / "artifacts";
  fs::create_directories(artifacts);
  stbi_write_png((artifacts / ("savings-" + what + ".png")).string().c_str(), kWidth, kHeight, 4, saved.data(),
                 kWidth * 4);
  stbi_write_png((artifacts / ("savings-" + what + "-plain.png")).string().c_str(), kWidth, kHeight, 4,
                 plain.data(), kWidth * 4);
}

class Savings : public ::testing::TestWithParam<const char*> {};

TEST_P(Savings, ChangeNoPixelOfTheArena) {
  const std::string level = GetParam();
  PlainRunFolder plainFolder;
  const auto saved = Shoot(TestSupport::GameDir(), level, true, false);
  const auto plain = Shoot(plainFolder.Path(), level, false, false);
  ASSERT_EQ(saved.size(), plain.size());
  for (size_t i = 0; i < saved.size(); ++i) ExpectTheSame(level + "-" + kLooks[i].name, saved[i], plain[i]);
}

INSTANTIATE_TEST_SUITE_P(Arenas, Savings,
                         ::testing::Values("Level1", "Level2", "Level3", "Level4", "Level5", "Level6"));

// The editor's view: the sky, one camera over the whole window, and the
// collider outlines.
TEST(SavingsInTheEditor, ChangeNoPixelOfTheView) {
  PlainRunFolder plainFolder;
  const auto saved = Shoot(TestSupport::GameDir(), "Level3", true, true);
  const auto plain = Shoot(plainFolder.Path(), "Level3", false, true);
  ASSERT_EQ(saved.size(), plain.size());
  for (size_t i = 0; i < saved.size(); ++i) ExpectTheSame(std::string("editor-") + kLooks[i].name, saved[i], plain[i]);
}

}  // namespace
}  // namespace gfxtest
