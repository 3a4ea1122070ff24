/*
 * Surrounds a KivoGraphics with what it needs to run in a test: a temporary working directory, an
 * engine with component creators, a clock of fixed steps and a way to read the back buffer. A test
 * makes the RunFolder and writes its files first, because loading uses relative paths, then builds
 * the Scene, adds and initialises objects, and runs Frames. The clock and the paused flag belong
 * to the process, so scenes share them.
 */
#include "GraphicsFixture.h"

#include <stb/stb_image_write.h>

#include <cstdlib>

#include "Base/registration/Registration.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "compat/d3d11/Gl.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsTypes.h"
#include "graphics/dx11/DX11State.h"
#include "physics/PhysicsSystem.h"
#include "platform/GameLinks.h"

namespace gfxtest {

namespace fs = std::filesystem;

namespace {

bool g_paused = false;

}  // namespace

void RegisterTypesOnce() { RegisterReflectedTypes(); }

// Each call moves the time on by 16666667 ns, so two reads in a row lie one frame apart. The value
// is never reset, which keeps time rising across scenes.
int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

void SetGamePaused(bool paused) {
  g_paused = paused;
  // The plus turns the lambda into a function pointer, so both arms of the conditional have one
  // type. A lambda without captures can read the flag because it is global.
  Platform::Links().IsPaused = paused ? +[] { return g_paused; } : nullptr;
}

// m_dir is declared before m_cwd, so the directory exists before it is entered, and m_cwd is
// destroyed first.
RunFolder::RunFolder() : m_cwd(m_dir.Path()) {
  fs::create_directories(Path() / "shaders");
  for (const auto& entry : fs::directory_iterator(TestSupport::GameDir() / "shaders"))
    fs::copy_file(entry.path(), Path() / "shaders" / entry.path().filename());
  fs::create_directories(Path() / "textures/loading");
  fs::copy_file(TestSupport::GameDir() / "textures/loading/LoadingScreen.png",
                Path() / "textures/loading/LoadingScreen.png");
  // These folders start empty; a test fills them before its Scene loads.
  fs::create_directories(Path() / "models");
  fs::create_directories(Path() / "textures/normal");
  fs::create_directories(Path() / "textures/emissive");
}

void RunFolder::PutPng(const std::string& rel, int w, int h, Rgba colour) const {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4)
    for (size_t c = 0; c < 4; ++c) pixels[i + c] = static_cast<uint8_t>(colour[c]);
  fs::create_directories((Path() / rel).parent_path());
  stbi_write_png((Path() / rel).string().c_str(), w, h, 4, pixels.data(), w * 4);
}

void RunFolder::PutText(const std::string& rel, const std::string& text) const {
  TestSupport::WriteFile(Path() / rel, text);
}

Scene::Scene(std::shared_ptr<Kivo::Renderer> renderer, int2 size, bool postInit) {
  RegisterTypesOnce();
  m_engine = std::make_unique<Engine>();
  m_frc = std::make_unique<FrameRateController>(&SteppingClock);
  // Every frame the tests run, the first included, lasts exactly 1/60 s.
  m_frc->StartFrame();
  m_frc->WaitForFrameEnd();
  Core::RegisterTransformCreator(*m_engine);
  RegisterPaintableCreator(*m_engine);
  RegisterParticleSystemCreator(*m_engine);
  m_engine->AddSystem(new Physics::PhysicsSystem());  // the collider creators
  // The Scene never deletes this object: it hands it to the engine and keeps the pointer for its
  // own calls.
  m_graphics = new KivoGraphics(nullptr, std::move(renderer), size);
  m_engine->AddSystem(m_graphics);
  if (postInit) m_graphics->PostInit();
}

// The pause is lifted first because the flag would otherwise carry over into the next scene.
Scene::~Scene() {
  SetGamePaused(false);
  m_engine->Shutdown();
  m_engine.reset();
}

GameSpace* Scene::NewSpace(const std::string& name) { return m_engine->AddGameSpace(name.c_str()); }

void Scene::Clear() {
  while (!m_engine->GetGameSpaces().empty()) m_engine->RemoveGameSpace(m_engine->GetGameSpaces().back());
}

Core::GameObject* Scene::Add(GameSpace* space, const std::string& name, float3 at, float3 scale) {
  Core::GameObject* object = space->CreateEmptyObject();
  object->SetName(name);
  // The handle is copied before a component is created, and the object is looked up by it again
  // for the return value.
  const Handle handle = object->m_handle;
  auto* t = Attach<Core::Transform>(space, handle, EComponent::Transform);
  t->m_position.translation = float4(at, 0.0f);
  t->m_position.scale = float4(scale, 0.0f);
  return space->GetGameObject(handle);
}

// Gives null when the space cannot create the kind. The object's handle must resolve, since the
// lookup is not checked.
Core::GameComponent* Scene::Attach(GameSpace* space, Handle object, EComponent kind) {
  Core::GameComponent* component = space->CreateComponent(kind);
  if (!component) return nullptr;
  const Handle handle = component->m_handle;
  space->GetGameObject(object)->AddComponent(component);
  return static_cast<Core::GameComponent*>(space->GetHandles().Get(handle));
}

void Scene::Initialize(GameSpace* space, Handle object) { space->GetGameObject(object)->Initialize(); }

void Scene::Aim(int camera, float3 from, float3 at) {
  Camera* c = m_graphics->GetCamera(camera);
  c->SetPosition(float4(from, 0.0f));
  c->SetLookDirection(float4(at - from, 0.0f));
  c->SyncAxes();
}

// Camera 2, for example, stands at y 520 and looks along (0, 480, 1); the small z keeps the
// direction off the exact vertical.
void Scene::TurnAwayAllBut(int camera) {
  for (int i = 0; i < 4; ++i)
    if (i != camera) Aim(i, float3(0, 500.0f + 10.0f * static_cast<float>(i), 0), float3(0, 1000.0f, 1.0f));
}

// Only the graphics system is updated, so physics does not move anything between frames.
void Scene::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    m_frc->StartFrame();
    m_graphics->Update(1.0f / 60.0f);
    m_frc->WaitForFrameEnd();
  }
}

std::shared_ptr<Kivo::KivoDX11> HeadlessRenderer(int2 size) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  auto renderer = std::make_shared<Kivo::KivoDX11>();
  renderer->SetClientSizeWithoutWindow(size);
  return renderer;
}

// Any renderer other than KivoDX11 gives an empty vector and leaves width and height untouched.
std::vector<uint8_t> BackBuffer(KivoGraphics& graphics, int* width, int* height) {
  auto* backEnd = dynamic_cast<Kivo::KivoDX11*>(graphics.GetRenderer());
  if (!backEnd) return {};
  const auto& texture = backEnd->State().m_pBackBufferView->texture;
  const int w = static_cast<int>(texture->Desc().width), h = static_cast<int>(texture->Desc().height);
  if (width) *width = w;
  if (height) *height = h;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glGetTextureImage(texture->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                    pixels.data());
  return pixels;
}

Rgba Pixel(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace gfxtest
