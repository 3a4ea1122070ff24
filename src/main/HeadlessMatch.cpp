/*
 * Drives the game's systems one frame at a time on a clock that steps instead of waiting, and
 * keeps a log of what they emit. The constructor installs process-wide hooks for sounds and page
 * calls and adds a system that hears texts; all three lead to Record, which stamps each event with
 * the current frame. Queued keys and mouse moves wait until Frame has run the "Input" system. The
 * destructor must clear the hooks, because they hold a pointer to this object.
 */
#include "main/HeadlessMatch.h"

#include <chrono>
#include <cstdlib>

#include "Base/reflection/Enum.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/space/Space.h"
#include "audio/AudioManager.h"
#include "gamelogic/Cues.h"
#include "gamelogic/GameLogicSystem.h"
#include "main/EngineAssembly.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace {

HeadlessMatch* g_match = nullptr;

// Frames of exactly 1/60 s without waiting: each sample advances the
// clock by one frame.
int64_t SteppingClock() {
  // The count is static, so a second match in the same process continues from the time the first
  // one reached.
  static int64_t now = 0;
  now += 16666667;
  return now;
}

// Hears every text before any other system answers it.
class TextRecorder : public Core::ISystem {
 public:
  explicit TextRecorder(std::function<void(const std::string&)> record) : m_record(std::move(record)) {}
  void Update(float) override {}
  void ReceiveMessage(Core::Message* m) override {
    // The id has to be tested before the cast, since it is what tells that the message is a
    // MessageUI.
    if (m->m_id == Core::kText) m_record(static_cast<Core::MessageUI*>(m)->m_text);
  }
  std::string GetName() override { return "TextRecorder"; }

 private:
  std::function<void(const std::string&)> m_record;
};

// The systems whose time a frame of the rules costs (the graphics system
// counts while it only animates the effects, not while it draws).
bool IsTimed(const std::string& name, bool drawn) {
  return name == "Physics" || name == "GameLogic" || (name == "KivoGraphics" && !drawn) ||
         name == "Game Logic System";
}

}  // namespace

HeadlessMatch::HeadlessMatch(int drawWidth, int drawHeight) : m_drawn(drawWidth > 0 && drawHeight > 0) {
  // Sound is mixed but never heard.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  RegisterReflectedTypes();
  g_match = this;
  // The pads, keys and mouse are process-wide: a match starts from
  // untouched ones, whatever ran before it.
  Input::Recording::Reset();
  for (unsigned i = 0; i < 4; ++i) *Input::InputHandler::GetGamePad(i) = GamePad();
  for (int key = 0; key < 256; ++key) Input::InputHandler::SetKey(key, false);
  Input::InputHandler::SetMouseLeft(false);
  Input::InputHandler::SetMouseMiddle(false);
  Input::InputHandler::SetMouseRight(false);
  m_engine = new Engine();
  m_frc = std::make_unique<FrameRateController>(&SteppingClock);
  // Added ahead of AddGameSystems, so the recorder comes before the game's systems in the engine's
  // order.
  m_engine->AddSystem(new TextRecorder([this](const std::string& text) { Record("text", text); }));
  AssemblyOptions assembly;
  assembly.window = false;
  assembly.audioOptional = true;
  assembly.graphics = m_drawn ? AssemblyOptions::Graphics::Headless : AssemblyOptions::Graphics::CamerasAndEffects;
  if (m_drawn) assembly.headlessSize = int2(drawWidth, drawHeight);
  AddGameSystems(*m_engine, assembly);
  Audio::AudioManager::SetPlayListener([this](const std::string& name) { Record("sound", name); });
  GameLogic::SetPageCallObserver([this](const char* function, const std::vector<GameLogic::PageArg>& args) {
    std::string line = function;
    for (const GameLogic::PageArg& arg : args) line += " " + (arg.isText ? arg.text : std::to_string(arg.number));
    // The prefix with its trailing space is 14 characters, so "displayWinner 2" leaves "2". A call
    // without arguments has no such space and leaves the winner as it was.
    if (line.rfind("displayWinner ", 0) == 0) m_winner = line.substr(14);
    Record("call", line);
  });
  StartGameEngine(*m_engine);
}

HeadlessMatch::~HeadlessMatch() {
  Input::Recording::Reset();
  // Shutdown runs while the hooks are still in place, so what the systems emit while closing is
  // still recorded.
  m_engine->Shutdown();
  delete m_engine;
  Audio::AudioManager::SetPlayListener(nullptr);
  GameLogic::SetPageCallObserver(nullptr);
  Core::SetScriptBridge(nullptr);
  if (g_match == this) g_match = nullptr;
}

void HeadlessMatch::Record(const char* kind, const std::string& detail) {
  m_events.push_back({m_frame, kind, detail});
  // The listener gets a reference into m_events. It must copy what it keeps, because a later event
  // can move the vector's storage.
  if (onEvent) onEvent(m_events.back());
}

// The message brings back no answer, so success is read from the state it leaves: the current
// level is an arena, it bears the requested name, and at least one of its spaces exists in the
// engine.
bool HeadlessMatch::Load(const std::string& level) {
  Core::MessageUI change("ChangeLevel " + level);
  m_engine->Broadcast(&change);
  if (!g_pGameLogicSystem) return false;
  const int id = g_pGameLogicSystem->GetCurrentLevel();
  const GameLogic::GameLevel* loaded = Platform::IsArena(id) ? g_pGameLogicSystem->GetLevel(id) : nullptr;
  if (!loaded || loaded->GetName() != level) return false;
  for (int guid : loaded->GetSpaceGuids())
    for (GameSpace* space : m_engine->GetGameSpaces())
      if (space->GUID() == guid) return true;
  return false;
}

bool HeadlessMatch::PlayRecording(const std::string& path, int& level, std::string& why) {
  int32_t header = 0;
  if (!Input::Recording::PlayFile(path, header, why)) return false;
  level = header;
  return true;
}

void HeadlessMatch::QueueKey(int key, bool down) { m_queuedInput.push_back({QueuedInput::kKey, key, down}); }
void HeadlessMatch::QueueMouseLeft(bool down) { m_queuedInput.push_back({QueuedInput::kMouseLeft, down, 0}); }
void HeadlessMatch::QueueMousePosition(int x, int y) {
  m_queuedInput.push_back({QueuedInput::kMousePosition, x, y});
}

void HeadlessMatch::Frame() {
  // Engine::Update's steps, with the rules' systems timed.
  using Clock = std::chrono::steady_clock;
  // Counted before the systems run, so events of the first step carry frame 1 and those of the
  // constructor carry 0.
  ++m_frame;
  m_frc->StartFrame();
  for (GameSpace* space : m_engine->GetGameSpaces())
    if (!space->Ready()) space->SetReady(true);
  const float dt = m_frc->GetDt();
  double cost = 0.0;
  const std::vector<Core::ISystem*>& systems = m_engine->GetSystems();
  for (size_t i = 0; i < systems.size(); ++i) {
    Core::ISystem* system = systems[i];
    if (!IsTimed(system->GetName(), m_drawn)) {
      system->Update(dt);
      // This test is reached only for untimed systems. If IsTimed ever named "Input", the queue
      // would never be applied.
      if (system->GetName() == "Input") ApplyQueuedInput();
      continue;
    }
    // Costs are measured in real time, unlike dt, which comes from the stepping clock.
    const Clock::time_point start = Clock::now();
    system->Update(dt);
    cost += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  m_engine->RemoveQueuedSpaces();
  m_frc->WaitForFrameEnd();
  // One entry is added per call, so entry i belongs to frame i + 1.
  m_costs.push_back(cost);
  const int bullets = CountBullets();
  if (bullets > m_bulletsPeak) m_bulletsPeak = bullets;
}

void HeadlessMatch::ApplyQueuedInput() {
  // Applied in the order queued: a press and a release of one key queued for the same frame both
  // land in it, and the key ends up released.
  for (const QueuedInput& q : m_queuedInput) {
    switch (q.kind) {
      case QueuedInput::kKey: Input::InputHandler::SetKey(q.a, q.b != 0); break;
      case QueuedInput::kMouseLeft: Input::InputHandler::SetMouseLeft(q.a != 0); break;
      case QueuedInput::kMousePosition: Input::InputHandler::SetMousePosition(q.a, q.b); break;
    }
  }
  m_queuedInput.clear();
}

bool HeadlessMatch::RunToMainMenu(double maxSeconds) {
  // The limit counts from the match's first frame, not from this call. With 100 frames already
  // run, 2.0 seconds gives 120 and allows at most 20 more.
  const long maxFrames = static_cast<long>(maxSeconds * 60.0 + 0.5);
  while (m_frame < maxFrames && m_engine->IsRunning()) {
    Frame();
    if (AtMainMenu()) return true;
  }
  // Also answers when the loop ran no frame because the limit had passed or the engine had
  // stopped.
  return AtMainMenu();
}

bool HeadlessMatch::AtMainMenu() const {
  return g_pGameLogicSystem && g_pGameLogicSystem->GetCurrentLevel() == Platform::kMainMenuLevel;
}

int HeadlessMatch::CountBullets() const {
  int count = 0;
  for (GameSpace* space : m_engine->GetGameSpaces())
    if (ObjectPool* pool = space->GetComponentPool(EComponent::Bullet)) count += pool->Count();
  return count;
}
