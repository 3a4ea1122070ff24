// vtool run [LEVEL] --frames N [--text TEXT]... [--at F TEXT]... [--texts]
//           [--hooks] [--record] [--playback] [--pads]
// Runs the game's systems headless (no window) with the script state, in
// the entry's order, for N frames of real time, and shuts down in order.
// LEVEL, when given, is loaded straight through the factory. Run it in
// game/ (or a folder laid out like it); without the sound index it goes on
// without audio.
//
//   --text TEXT    broadcast after start-up, in order
//   --at F TEXT    broadcast at the start of frame F
//   --texts        print every text broadcast: "text: TEXT"
//   --hooks        count each space's hook calls; print them at the end
//   --record       record the pads from frame 1 to the end, as '6' would
//   --playback     start playback, as '7' would
//   --pads         with --playback: one line per record applied
//
// Printed as it happens: "level ID spaces NAME:OBJECTS..." whenever the
// game's current level changes (after the start-up texts and after each
// frame). At the end: "hooks SPACE LogicUpdate N FrameUpdate N",
// "recorded PATH", "playing EVENT INSTANCES" for every event still playing.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "audio/AudioManager.h"
#include "main/EngineAssembly.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace {

constexpr const char* kUsage =
    "usage: vtool run [LEVEL] --frames N [--text TEXT]... [--at F TEXT]... [--texts] [--hooks] "
    "[--record] [--playback] [--pads]\n";

struct Options {
  std::string level;
  int frames = 0;
  std::vector<std::string> texts;
  std::vector<std::pair<int, std::string>> timed;
  bool printTexts = false;
  bool hooks = false;
  bool record = false;
  bool playback = false;
  bool pads = false;
};

bool Parse(const vtool::Args& args, Options& o) {
  size_t i = 0;
  if (!args.empty() && args[0].rfind("--", 0) != 0) o.level = args[i++];
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--frames" && hasValue) {
      o.frames = std::atoi(args[++i].c_str());
    } else if (a == "--text" && hasValue) {
      o.texts.push_back(args[++i]);
    } else if (a == "--at" && i + 2 < args.size()) {
      const int frame = std::atoi(args[i + 1].c_str());
      if (frame <= 0) return false;
      o.timed.emplace_back(frame, args[i + 2]);
      i += 2;
    } else if (a == "--texts") {
      o.printTexts = true;
    } else if (a == "--hooks") {
      o.hooks = true;
    } else if (a == "--record") {
      o.record = true;
    } else if (a == "--playback") {
      o.playback = true;
    } else if (a == "--pads") {
      o.pads = true;
    } else {
      return false;
    }
  }
  return o.frames > 0;
}

// Prints every text command as it is broadcast. It is the first system, so
// a text shows before the texts its receivers send in answer.
class TextPrinter : public Core::ISystem {
 public:
  void Update(float) override {}
  void ReceiveMessage(Core::Message* m) override {
    if (m->m_id == Core::kText) std::printf("text: %s\n", static_cast<Core::MessageUI*>(m)->m_text.c_str());
  }
  std::string GetName() override { return "TextPrinter"; }
};

// Hook calls per space, kept by space GUID: the spaces go, the counts stay.
struct HookCount {
  std::string space;
  int logic = 0;
  int frame = 0;
};
std::map<int, HookCount>& Counts() {
  static std::map<int, HookCount> counts;
  return counts;
}
std::vector<int>& CountOrder() {
  static std::vector<int> order;
  return order;
}

// A hook entry calls its function with the object it acts for as context.
template <int HookCount::*Field>
void CountCall(void*, void* context, Variable*, int) {
  auto* object = static_cast<Core::GameObject*>(context);
  if (object && object->m_space) ++(Counts()[object->m_space->GUID()].*Field);
}

Function Counter(Function::Invoker invoker) {
  static const TypeInfo* const args[1] = {GET_TYPE(float)};
  Signature signature;
  signature.m_args = args;
  signature.m_argCount = 1;
  return Function(Variable(), signature, invoker);
}

// Subscribes a counter to both hooks of every space not counted yet that
// has an object for the entries to act for.
void SubscribeNewSpaces(Engine& engine) {
  for (GameSpace* space : engine.GetGameSpaces()) {
    if (Counts().count(space->GUID()) || space->GetObjectCount() == 0) continue;
    const Handle first = space->GetObjectAt(0)->GetHandle();
    space->GetHooks().CreateHook("LogicUpdate")->Add(Counter(&CountCall<&HookCount::logic>), first);
    space->GetHooks().CreateHook("FrameUpdate")->Add(Counter(&CountCall<&HookCount::frame>), first);
    Counts()[space->GUID()].space = space->GetName();
    CountOrder().push_back(space->GUID());
  }
}

// Prints the level line when the game's current level has changed.
class LevelWatch {
 public:
  void Check(Engine& engine) {
    const int level = Platform::CurrentLevel();
    if (level == m_level) return;
    m_level = level;
    std::string spaces;
    for (GameSpace* space : engine.GetGameSpaces())
      spaces += " " + space->GetName() + ":" + std::to_string(space->GetObjectCount());
    std::printf("level %d spaces%s\n", level, spaces.empty() ? " -" : spaces.c_str());
  }

 private:
  int m_level = Platform::kNoLevel;
};

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

void Broadcast(Engine& engine, const std::string& text) {
  Core::MessageUI message(text);
  engine.Broadcast(&message);
}

void PrintPlaying() {
  if (!g_pAudioManager) return;
  std::map<std::string, int> playing;  // by name: a stable order
  for (const auto& entry : g_pAudioManager->GetEvents()) {
    int count = 0;
    if (entry.second && entry.second->m_description.getInstanceCount(&count) == FMOD::FMOD_OK &&
        count > 0)
      playing[entry.first] = count;
  }
  for (const auto& p : playing) std::printf("playing %s %d\n", p.first.c_str(), p.second);
}

int Run(const vtool::Args& args) {
  Options o;
  if (!Parse(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  RegisterAllTypes();
  Engine* engine = new Engine();
  FrameRateController frc;
  if (o.printTexts) engine->AddSystem(new TextPrinter());
  AssemblyOptions assembly;
  assembly.window = false;
  assembly.audioOptional = true;
  AddGameSystems(*engine, assembly);

  int frame = 0;
  Input::Recording::Listener listener;
  if (o.playback)
    listener.playbackStarted = [](const std::string& file, int level) {
      std::printf("playback %s level %d\n", file.c_str(), level);
    };
  if (o.playback && o.pads)
    listener.recordApplied = [&frame](const Input::InputRecord& r) {
      const XINPUT_GAMEPAD& g = r.state.Gamepad;
      std::printf("frame %d pad %d packet %u buttons %s lt %d rt %d lx %d ly %d rx %d ry %d\n", frame,
                  r.pad, r.state.dwPacketNumber, Hex(g.wButtons).c_str(), g.bLeftTrigger,
                  g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY);
    };
  std::string recorded;
  if (o.record) listener.recordingSaved = [&recorded](const std::string& path) { recorded = path; };
  Input::Recording::SetListener(listener);

  StartGameEngine(*engine);
  if (!o.level.empty()) engine->LoadLevel(o.level);
  for (const std::string& text : o.texts) Broadcast(*engine, text);
  if (o.record) Input::InputHandler::ToggleRecording();
  if (o.playback) Input::InputHandler::TogglePlayback();
  LevelWatch watch;
  watch.Check(*engine);
  if (o.hooks) SubscribeNewSpaces(*engine);

  while (engine->IsRunning() && frame < o.frames) {
    ++frame;
    for (const auto& timed : o.timed)
      if (timed.first == frame) Broadcast(*engine, timed.second);
    engine->Update();
    watch.Check(*engine);
    if (o.hooks) SubscribeNewSpaces(*engine);
  }

  if (o.record && Input::Recording::IsRecording()) Input::InputHandler::ToggleRecording();
  if (o.hooks)
    for (int guid : CountOrder()) {
      const HookCount& c = Counts()[guid];
      std::printf("hooks %s LogicUpdate %d FrameUpdate %d\n", c.space.c_str(), c.logic, c.frame);
    }
  if (!recorded.empty()) std::printf("recorded %s\n", recorded.c_str());
  PrintPlaying();
  std::fflush(stdout);
  engine->Shutdown();
  delete engine;
  Input::Recording::SetListener({});
  Core::SetScriptBridge(nullptr);
  std::fflush(stdout);
  return 0;
}

vtool::Register reg{"run",
                    "run [LEVEL] --frames N [--text T].. [--at F T].. [--texts] [--hooks] [--record] "
                    "[--playback] [--pads]  run the game headless",
                    Run};

}  // namespace
