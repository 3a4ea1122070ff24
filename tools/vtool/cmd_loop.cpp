// vtool loop N: runs the game's systems (as the entry assembles them, without
// a window) in the engine's 60 Hz loop for N frames and prints the dt each
// frame's systems received, then the mean frame rate.
#include <cstdio>
#include <cstdlib>

#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/FrameRateController.h"
#include "main/EngineAssembly.h"

namespace {

class DtPrinter : public Core::ISystem {
 public:
  explicit DtPrinter(int frames) : m_frames(frames) {}
  void Update(float dt) override {
    ++m_frame;
    std::printf("frame %d dt %.6f\n", m_frame, dt);
    if (m_frame >= 2) m_sum += dt;  // from frame 2 on, dt is a measured frame length
    if (m_frame >= m_frames) g_pEngine->Quit();
  }
  std::string GetName() override { return "DtPrinter"; }
  double MeanFps() const { return m_frame > 1 ? (m_frame - 1) / m_sum : 0.0; }

 private:
  int m_frames;
  int m_frame = 0;
  double m_sum = 0;
};

int Loop(const vtool::Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: vtool loop N\n");
    return 2;
  }
  int frames = std::atoi(args[0].c_str());
  if (frames <= 0) return 2;
  RegisterReflectedTypes();
  Engine* engine = new Engine();
  FrameRateController frc;
  AssemblyOptions assembly;
  assembly.window = false;
  assembly.audioOptional = true;
  AddGameSystems(*engine, assembly);
  auto* printer = new DtPrinter(frames);
  engine->AddSystem(printer);
  StartGameEngine(*engine);
  while (engine->IsRunning()) engine->Update();
  std::printf("mean fps %.3f\n", printer->MeanFps());
  engine->Shutdown();
  delete engine;
  Core::SetScriptBridge(nullptr);
  return 0;
}

vtool::Register reg{"loop", "loop N                      run N frames headless, print each dt",
                    Loop};

}  // namespace
