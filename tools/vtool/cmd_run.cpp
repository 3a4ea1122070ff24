// vtool run LEVEL --frames N: runs the engine headless with the script
// state (no window), loads LEVEL from content/data/ below the working
// folder, runs N frames and shuts down in order. Script output goes to
// stdout. Run it in game/.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/transform/Transform.h"
#include "scripting/LuaComponent.h"
#include "scripting/LuaState.h"

namespace {

// Ends the run after the requested number of frames.
class FrameLimit : public Core::ISystem {
 public:
  explicit FrameLimit(int frames) : m_frames(frames) {}
  void Update(float) override {
    if (++m_frame >= m_frames) g_pEngine->Quit();
  }
  std::string GetName() override { return "FrameLimit"; }

 private:
  int m_frames;
  int m_frame = 0;
};

// The component kinds that exist without the other systems.
void RegisterComponentKinds(Factory& factory) {
  static Core::ComponentCreatorType<Lua::LuaProxy> proxy(static_cast<int>(EComponent::LuaProxy));
  Core::RegisterTransformCreator(factory);
  factory.RegisterComponentType(&proxy, nullptr);
}

int Run(const vtool::Args& args) {
  const int frames = std::atoi(vtool::Option(args, "--frames", "1").c_str());
  if (args.empty() || args[0].rfind("--", 0) == 0 || frames <= 0) {
    std::fprintf(stderr, "usage: vtool run LEVEL --frames N\n");
    return 2;
  }
  RegisterAllTypes();
  Engine* engine = new Engine();
  FrameRateController frc;
  Lua::InstallScriptBridge();
  RegisterComponentKinds(*engine);
  engine->AddSystem(new FrameLimit(frames));
  engine->PostInit();
  engine->LoadLevel(args[0]);
  while (engine->IsRunning()) engine->Update();
  engine->Shutdown();
  delete engine;
  Core::SetScriptBridge(nullptr);
  std::fflush(stdout);
  return 0;
}

vtool::Register reg{"run", "run LEVEL --frames N          run a level headless with scripts for N frames", Run};

}  // namespace
