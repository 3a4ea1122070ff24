// vtool view LEVEL [--frames N] [--shot FILE.png] [--size WxH] [--window]
//   [--editor] [--debug-draw] [--overlay FILE.png] [--bench]
//
// Runs the game's systems on a level for N frames of exactly 1/60 s and
// draws every frame through the graphics system: headless on an offscreen
// GL context, or (--window) in a "Vantorel" window of that client size,
// presented every frame, without the game's menus over it. Writes the last
// frame's back buffer as PNG (row 0 at the top). Run it from the run folder.
//
// Until the players place their own cameras, camera i is placed the way a
// player's camera will be: at "Player<i+1>"'s translation plus its up axis
// plus 5 units along its aim, looking along the aim, the aim being the
// level direction to the ball "Light" (the player's forward without one). A
// level without players, and the editor (the players leave the cameras
// alone while it is on), get four cameras on a ring outside the level's
// bounds, looking at its centre.
//
// --bench prints the mean time of each part of the frame over the frames
// after the tenth (each part fenced: the GPU finishes before and after it),
// and the frame time without those fences (with one finish at its end).
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "compat/d3d11/Gl.h"
#include "gamelogic/GameLogicSystem.h"
#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"
#include "main/EngineAssembly.h"
#include "main/FrameChecks.h"
#include "platform/GameLinks.h"

namespace {

const char* kUsage =
    "usage: vtool view LEVEL [--frames N] [--shot FILE.png] [--size WxH] [--window] [--editor] "
    "[--debug-draw] [--overlay FILE.png] [--bench]\n";

struct Options {
  std::string level;
  int frames = 60;
  std::string shot;
  int width = kGameWidth, height = kGameHeight;
  bool window = false, editor = false, debugDraw = false, bench = false;
  std::string overlay;
};

bool Parse(const vtool::Args& args, Options& o) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return false;
  o.level = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--frames" && hasValue) {
      o.frames = std::atoi(args[++i].c_str());
      if (o.frames < 1) return false;
    } else if (a == "--shot" && hasValue) {
      o.shot = args[++i];
    } else if (a == "--size" && hasValue) {
      if (std::sscanf(args[++i].c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 2 || o.height < 2 ||
          o.width > 8192 || o.height > 8192)
        return false;
    } else if (a == "--overlay" && hasValue) {
      o.overlay = args[++i];
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--editor") {
      o.editor = true;
    } else if (a == "--debug-draw") {
      o.debugDraw = true;
    } else if (a == "--bench") {
      o.bench = true;
    } else {
      return false;
    }
  }
  return true;
}

// Frames of exactly 1/60 s, however long they take.
int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

Core::Transform* TransformOf(Core::GameObject* o) {
  return o ? dynamic_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
}

Core::GameObject* FindObject(Engine& engine, const std::string& name) {
  for (GameSpace* space : engine.GetGameSpaces())
    if (Core::GameObject* o = space->FindObjectByName(name)) return o;
  return nullptr;
}

float4 Level(float4 v) {
  v.y = 0.0f;
  v.w = 0.0f;
  return v.GetNormalized();
}

// Places the four player cameras as the players will (see the top).
void PlaceCameras(Engine& engine, KivoGraphics& graphics) {
  Core::Transform* ball = TransformOf(FindObject(engine, "Light"));
  bool anyPlayer = false;
  for (int i = 0; i < 4 && !Platform::IsEditorOn(); ++i) {
    Core::Transform* player = TransformOf(FindObject(engine, "Player" + std::to_string(i + 1)));
    Camera* camera = graphics.GetCamera(i);
    if (!player || !camera) continue;
    anyPlayer = true;
    float4 aim = ball ? Level(*ball->GetTranslation() - *player->GetTranslation()) : float4();
    if (aim.LengthSquared() < 1e-6f) aim = Level(*player->GetForward());
    if (aim.LengthSquared() < 1e-6f) aim = float4(0, 0, 1, 0);
    float4 at = *player->GetTranslation() + *player->GetUp() + aim * 5.0f;
    at.w = 0.0f;
    camera->SetPosition(at);
    camera->SetLookDirection(aim);
  }
  if (anyPlayer) return;
  // No players: a ring around the bounds of everything placed.
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  for (GameSpace* space : engine.GetGameSpaces())
    for (int k = 0; k < space->GetObjectCount(); ++k)
      if (Core::Transform* t = TransformOf(space->GetObjectAt(k))) {
        const float4& p = *t->GetTranslation();
        const float v[3] = {p.x, p.y, p.z};
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], v[c]);
          hi[c] = std::max(hi[c], v[c]);
        }
        any = true;
      }
  if (!any) return;
  const float4 centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2, 0.0f);
  const float radius = 10.0f + 0.75f * std::max(hi[0] - lo[0], hi[2] - lo[2]);
  for (int i = 0; i < 4; ++i) {
    Camera* camera = graphics.GetCamera(i);
    if (!camera) continue;
    const float angle = kPi / 4.0f + static_cast<float>(i) * kPi / 2.0f;
    const float4 at = centre + float4(std::cos(angle) * radius, radius * 0.6f, std::sin(angle) * radius, 0.0f);
    camera->SetPosition(at);
    camera->SetLookDirection(centre - at);
  }
}

// Loads the level through the game's level change when it is one of the
// game's levels, else through the factory.
void LoadLevel(Engine& engine, const std::string& name) {
  if (g_pGameLogicSystem) {
    Core::MessageUI change("ChangeLevel " + name);
    engine.Broadcast(&change);
  }
  if (engine.GetGameSpaces().empty()) engine.LoadLevel(name);
}

bool WriteShot(KivoGraphics& graphics, const std::string& file) {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  if (!FrameChecks::ReadBackBuffer(graphics, pixels, w, h)) return false;
  return stbi_write_png(file.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
}

Kivo::ResourceHandle LoadOverlay(KivoGraphics& graphics, const std::string& file) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
  Kivo::ResourceHandle texture;
  if (!pixels) {
    std::fprintf(stderr, "view: cannot read the overlay %s\n", file.c_str());
    return texture;
  }
  graphics.GetRenderer()->CreateTexture(texture, pixels, int2(w, h), Kivo::R8G8B8A8_UNORM);
  stbi_image_free(pixels);
  return texture;
}

// The frame's parts, timed with the GPU finished before and after each.
struct PartClock {
  using Clock = std::chrono::steady_clock;
  bool on = false;
  Clock::time_point started[KivoGraphics::kPartCount];
  double total[KivoGraphics::kPartCount] = {};
  int frames = 0;

  static void Mark(void* context, int part, bool begin) {
    auto* self = static_cast<PartClock*>(context);
    if (!self->on || part < 0 || part >= KivoGraphics::kPartCount) return;
    glFinish();
    if (begin)
      self->started[part] = Clock::now();
    else
      self->total[part] += std::chrono::duration<double, std::milli>(Clock::now() - self->started[part]).count();
  }
};

const char* const kPartNames[KivoGraphics::kPartCount] = {"clears",    "cameras",   "effects", "debug lines",
                                                          "geometry",  "lights",    "particles", "composite",
                                                          "overlay",   "present"};

int View(const vtool::Args& args) {
  Options o;
  if (!Parse(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  RegisterAllTypes();
  Engine* engine = new Engine();
  FrameRateController frc(&SteppingClock);
  AssemblyOptions assembly;
  assembly.window = o.window;
  assembly.width = o.width;
  assembly.height = o.height;
  assembly.fullScreen = false;
  assembly.audioOptional = true;
  assembly.menus = false;
  assembly.graphics = o.window ? AssemblyOptions::Graphics::InWindow : AssemblyOptions::Graphics::Headless;
  assembly.headlessSize = int2(o.width, o.height);
  AddGameSystems(*engine, assembly);
  KivoGraphics* graphics = g_pKivoGraphics;
  if (!graphics) {
    std::fprintf(stderr, "view: no graphics system\n");
    return 1;
  }
  StartGameEngine(*engine);

  LoadLevel(*engine, o.level);
  if (o.editor) Platform::SetEditorOn(true);
  if (o.debugDraw) graphics->ToggleDebugDraw();
  const Kivo::ResourceHandle overlay = o.overlay.empty() ? Kivo::ResourceHandle() : LoadOverlay(*graphics, o.overlay);

  PartClock parts;
  graphics->SetPartTimer(&PartClock::Mark, &parts);
  double frameTotal = 0.0;
  int timedFrames = 0;
  for (int frame = 1; frame <= o.frames && engine->IsRunning(); ++frame) {
    PlaceCameras(*engine, *graphics);
    if (overlay.IsValid()) graphics->SetUITexture(overlay);
    // After the tenth frame, the parts are timed on even frames and the
    // whole frame on odd ones.
    const bool timing = o.bench && frame > 10;
    parts.on = timing && frame % 2 == 0;
    const auto start = std::chrono::steady_clock::now();
    engine->Update();
    if (timing && !parts.on) {
      glFinish();
      frameTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++timedFrames;
    }
    if (parts.on) ++parts.frames;
  }

  const KivoGraphics::FrameCounts& counts = graphics->GetFrameCounts();
  std::printf("view %s: %dx%d, %d views, %d renderables (%d not drawn), %d lights, %d particle systems, "
              "PostInit %.0f ms\n",
              o.level.c_str(), o.width, o.height, Platform::IsEditorOn() ? 1 : 4, counts.renderables,
              counts.notDrawn, counts.lights, counts.particleSystems, graphics->GetPostInitMilliseconds());
  std::printf("loaded %zu models, %zu textures\n", graphics->GetMeshTable().Size(), graphics->GetTextures().size());
  if (o.bench) {
    for (int p = 0; p < KivoGraphics::kPartCount; ++p)
      std::printf("bench %-12s %8.2f ms\n", kPartNames[p], parts.frames ? parts.total[p] / parts.frames : 0.0);
    std::printf("bench %-12s %8.2f ms\n", "frame", timedFrames ? frameTotal / timedFrames : 0.0);
  }
  int status = 0;
  if (!o.shot.empty()) {
    if (WriteShot(*graphics, o.shot)) {
      std::printf("wrote %s\n", o.shot.c_str());
    } else {
      std::fprintf(stderr, "view: cannot write %s\n", o.shot.c_str());
      status = 1;
    }
  }
  std::fflush(stdout);
  graphics->SetPartTimer(nullptr, nullptr);
  Platform::SetEditorOn(false);
  engine->Shutdown();
  delete engine;
  Core::SetScriptBridge(nullptr);
  return status;
}

vtool::Register reg{"view",
                    "view LEVEL [--frames N] [--shot FILE.png] [--size WxH] [--window] [--editor] [--debug-draw] "
                    "[--overlay FILE.png] [--bench]   draw a level through the graphics system",
                    View};

}  // namespace
