#pragma once
// The graphics system in a scratch run folder: the game's shaders and
// loading picture, small textures the tests write, an engine with every
// creator the frame reads, and a KivoGraphics on either the recording
// renderer or the real back end (headless, on Mesa). Objects are built in
// code, one component at a time, and initialised as the factory does.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "RecordingRenderer.h"
#include "TestSupport.h"
#include "graphics/KivoGraphics.h"
#include "graphics/dx11/KivoDX11.h"

namespace gfxtest {

using Rgba = std::array<int, 4>;

// A run folder: shaders/ holds the game's shaders, textures/loading/ the
// game's loading picture; the rest is up to the test.
class RunFolder {
 public:
  RunFolder();
  const std::filesystem::path& Path() const { return m_dir.Path(); }
  // A w x h PNG of one colour (RGBA, 0-255) at the path below the folder.
  void PutPng(const std::string& rel, int w, int h, Rgba colour) const;
  void PutText(const std::string& rel, const std::string& text) const;

 private:
  TestSupport::TempDir m_dir;
  TestSupport::ScopedCwd m_cwd;
};

// Frames of exactly 1/60 s without waiting.
int64_t SteppingClock();

// The game's paused flag as the frame reads it, without a game-logic system.
void SetGamePaused(bool paused);

class Scene {
 public:
  // Builds the engine and the graphics system on the renderer; postInit
  // runs its PostInit at once.
  Scene(std::shared_ptr<Kivo::Renderer> renderer, int2 size, bool postInit = true);
  ~Scene();

  KivoGraphics& Graphics() { return *m_graphics; }
  Engine& GetEngine() { return *m_engine; }

  GameSpace* NewSpace(const std::string& name);
  // Removes every space.
  void Clear();
  // An object with a Transform at the place, of the scale, not initialised.
  Core::GameObject* Add(GameSpace* space, const std::string& name, float3 at, float3 scale = float3(1, 1, 1));
  // Adds a component of the kind to the object (resolved again by handle).
  Core::GameComponent* Attach(GameSpace* space, Handle object, EComponent kind);
  template <class T>
  T* Attach(GameSpace* space, Handle object, EComponent kind) {
    return dynamic_cast<T*>(Attach(space, object, kind));
  }
  template <class T>
  static T* Get(GameSpace* space, Handle object, EComponent kind) {
    Core::GameObject* o = space->GetGameObject(object);
    return o ? dynamic_cast<T*>(o->GetComponent(kind)) : nullptr;
  }
  void Initialize(GameSpace* space, Handle object);

  // Places camera i at the point looking at the target.
  void Aim(int camera, float3 from, float3 at);
  // Points cameras 1-3 (or all but the one given) at empty space.
  void TurnAwayAllBut(int camera);

  void Frames(int n = 1);

 private:
  std::unique_ptr<Engine> m_engine;
  std::unique_ptr<FrameRateController> m_frc;
  KivoGraphics* m_graphics = nullptr;
};

// A headless back end of the size (created, not initialised).
std::shared_ptr<Kivo::KivoDX11> HeadlessRenderer(int2 size);

// The back buffer of a real back end, RGBA rows from the top.
std::vector<uint8_t> BackBuffer(KivoGraphics& graphics, int* width = nullptr, int* height = nullptr);
Rgba Pixel(const std::vector<uint8_t>& pixels, int width, int x, int y);

// Every test process registers the reflected types once.
void RegisterTypesOnce();

}  // namespace gfxtest
