// bench_frame: one frame of four views through the real back end on Mesa,
// the GPU finished at the end of each frame, for the busiest arenas at the
// game's size and at 320 x 180, with and without 120 bullets in flight (a
// glowing sphere, a light and a particle system of 70 each). Run it from
// anywhere; it reads the game's run folder.
//
// Passes/LevelN: every arena at the game's size, with the work of each pass
// as counters (see PassMeter), for comparing changes on a busy machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "compat/d3d11/Gl.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsTypes.h"
#include "graphics/KivoGraphics.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "graphics/dx11/KivoDX11.h"
#include "physics/PhysicsSystem.h"

namespace {

int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

Core::Transform* TransformOf(Core::GameObject* o) {
  return o ? dynamic_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
}

// The game's systems that draw, on one level.
class Arena {
 public:
  Arena(const std::string& level, int2 size, int bullets) {
    RegisterReflectedTypes();
    m_engine = std::make_unique<Engine>();
    m_frc = std::make_unique<FrameRateController>(&SteppingClock);
    Core::RegisterTransformCreator(*m_engine);
    RegisterPaintableCreator(*m_engine);
    RegisterParticleSystemCreator(*m_engine);
    m_engine->AddSystem(new Physics::PhysicsSystem());
    auto renderer = std::make_shared<Kivo::KivoDX11>();
    renderer->SetClientSizeWithoutWindow(size);
    m_graphics = new KivoGraphics(nullptr, renderer, size);
    m_engine->AddSystem(m_graphics);
    m_graphics->PostInit();
    m_engine->LoadLevel(level);
    GameSpace* space = m_engine->GetGameSpaces().at(0);
    PlaceCameras(*space);
    for (int i = 0; i < bullets; ++i) AddBullet(*space, i);
    for (int i = 0; i < 10; ++i) Frame();  // past the first frames' shader variants
  }
  ~Arena() {
    m_engine->Shutdown();
    m_engine.reset();
  }

  KivoGraphics& Graphics() { return *m_graphics; }

  void Frame() {
    m_frc->StartFrame();
    m_graphics->Update(1.0f / 60.0f);
    glFinish();
    m_frc->WaitForFrameEnd();
  }

 private:
  void PlaceCameras(GameSpace& space) {
    Core::Transform* ball = TransformOf(space.FindObjectByName("Light"));
    for (int i = 0; i < 4; ++i) {
      Core::Transform* player = TransformOf(space.FindObjectByName("Player" + std::to_string(i + 1)));
      if (!player || !ball) continue;
      float4 aim = *ball->GetTranslation() - *player->GetTranslation();
      aim.y = 0.0f;
      aim.w = 0.0f;
      aim.Normalize();
      float4 at = *player->GetTranslation() + *player->GetUp() + aim * 5.0f;
      at.w = 0.0f;
      m_graphics->GetCamera(i)->SetPosition(at);
      m_graphics->GetCamera(i)->SetLookDirection(aim);
    }
  }

  // A bullet as the spawner makes it: a glowing sphere with a light and a
  // trail, somewhere over the arena's floor.
  void AddBullet(GameSpace& space, int i) {
    Core::GameObject* o = space.CreateEmptyObject();
    const Handle h = o->m_handle;
    auto attach = [&](EComponent kind) {
      Core::GameComponent* c = space.CreateComponent(kind);
      const Handle ch = c->m_handle;
      space.GetGameObject(h)->AddComponent(c);
      return static_cast<Core::GameComponent*>(space.GetHandles().Get(ch));
    };
    const float angle = static_cast<float>(i) * 0.7f, radius = 4.0f + static_cast<float>(i % 20);
    auto* t = static_cast<Core::Transform*>(attach(EComponent::Transform));
    t->m_position.translation = float4(std::cos(angle) * radius, 1.5f + static_cast<float>(i % 5), std::sin(angle) * radius, 0);
    t->m_position.scale = float4(0.3f, 0.3f, 0.3f, 0);
    auto* r = static_cast<Renderable*>(attach(EComponent::Renderable));
    r->m_ModelName = "Sphere";
    r->m_TextureName = "BallShell";
    r->m_EmissiveTexture = "BallGlow";
    static_cast<EmissiveComponent*>(attach(EComponent::EmissiveComponent))->m_emittedColor = float4(1, 0.2f, 0.2f, 1);
    static_cast<PointLight*>(attach(EComponent::PointLight))->m_RangeAttenuation = float2(10, 3);
    static_cast<PointLight*>(space.GetGameObject(h)->GetComponent(EComponent::PointLight))->m_LightColor =
        float4(1, 0.2f, 0.2f, 1);
    static_cast<ParticleSystem*>(attach(EComponent::ParticleSystem))->m_particleCount = 70;
    space.GetGameObject(h)->Initialize();
  }

  std::unique_ptr<Engine> m_engine;
  std::unique_ptr<FrameRateController> m_frc;
  KivoGraphics* m_graphics = nullptr;
};

void Frame(benchmark::State& state, const char* level, int width, int height, int bullets) {
  Arena arena(level, int2(width, height), bullets);
  for (auto _ : state) arena.Frame();
}

double ProcessCpuMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The work of each pass of a frame, fenced (the GPU finishes before and
// after each pass, so a pass's rasterisation on every thread is its own):
// the process's CPU time, which a loaded machine stretches far less than
// the wall time, and two counts of the GL driver that do not depend on the
// machine at all: the samples that passed the depth test, and the fragment
// shader invocations (Mesa's software rasteriser counts whole 4 x 4 blocks
// that reach the shader).
struct PassMeter {
  static constexpr int kParts = KivoGraphics::kPartCount;
  double cpu[kParts] = {}, samples[kParts] = {}, shaded[kParts] = {};
  double started = 0.0;
  GLuint queries[2] = {0, 0};

  PassMeter() { glGenQueries(2, queries); }
  ~PassMeter() { glDeleteQueries(2, queries); }

  static void Mark(void* context, int part, bool begin) {
    auto* self = static_cast<PassMeter*>(context);
    glFinish();
    if (begin) {
      glBeginQuery(GL_SAMPLES_PASSED, self->queries[0]);
      glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, self->queries[1]);
      self->started = ProcessCpuMilliseconds();
      return;
    }
    self->cpu[part] += ProcessCpuMilliseconds() - self->started;
    glEndQuery(GL_SAMPLES_PASSED);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
    GLuint64 value = 0;
    glGetQueryObjectui64v(self->queries[0], GL_QUERY_RESULT, &value);
    self->samples[part] += static_cast<double>(value);
    glGetQueryObjectui64v(self->queries[1], GL_QUERY_RESULT, &value);
    self->shaded[part] += static_cast<double>(value);
  }
};

// The frame's time as the benchmark's (wall and process CPU, unfenced);
// before it, the passes of as many fenced frames, as counters per frame:
// "<pass>" CPU milliseconds, "<pass> Ms" million samples passed, "<pass>
// Mf" million fragments shaded.
void Passes(benchmark::State& state, const char* level) {
  constexpr int kMeteredFrames = 20;
  Arena arena(level, int2(1366, 768), 0);
  PassMeter meter;
  arena.Graphics().SetPartTimer(&PassMeter::Mark, &meter);
  for (int i = 0; i < kMeteredFrames; ++i) arena.Frame();
  arena.Graphics().SetPartTimer(nullptr, nullptr);
  const struct {
    KivoGraphics::FramePart part;
    const char* name;
  } kShown[] = {{KivoGraphics::kPartClears, "clears"},       {KivoGraphics::kPartGeometry, "geometry"},
                {KivoGraphics::kPartLights, "lights"},       {KivoGraphics::kPartParticles, "particles"},
                {KivoGraphics::kPartComposite, "composite"}, {KivoGraphics::kPartDebugLines, "debug lines"}};
  for (const auto& shown : kShown) {
    state.counters[shown.name] = meter.cpu[shown.part] / kMeteredFrames;
    if (shown.part == KivoGraphics::kPartGeometry)
      state.counters[std::string(shown.name) + " Ms"] = meter.samples[shown.part] / kMeteredFrames * 1e-6;
    if (shown.part != KivoGraphics::kPartClears && shown.part != KivoGraphics::kPartDebugLines)
      state.counters[std::string(shown.name) + " Mf"] = meter.shaded[shown.part] / kMeteredFrames * 1e-6;
  }
  for (auto _ : state) arena.Frame();
}

void Register() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const std::string game = std::string(VANTOREL_SOURCE_DIR) + "/game";
  if (chdir(game.c_str()) != 0) return;
  struct Size {
    int w, h;
  };
  for (const char* level : {"Level4", "Level5"})
    for (Size s : {Size{1366, 768}, Size{320, 180}})
      for (int bullets : {0, 120}) {
        const std::string name = std::string(level) + "/" + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                 "/bullets:" + std::to_string(bullets);
        benchmark::RegisterBenchmark(name.c_str(), Frame, level, s.w, s.h, bullets)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
      }
  for (const char* level : {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6"})
    benchmark::RegisterBenchmark((std::string("Passes/") + level).c_str(), Passes, level)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->MinTime(2.0);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
