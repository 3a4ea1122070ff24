#include "Core/engine/Engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/Trace.h"
#include "Core/types/space/Space.h"

Engine* g_pEngine = nullptr;

namespace Core {

static ScriptBridge* s_scriptBridge = nullptr;
void SetScriptBridge(ScriptBridge* bridge) { s_scriptBridge = bridge; }
ScriptBridge* GetScriptBridge() { return s_scriptBridge; }

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace Core

Engine::Engine() { g_pEngine = this; }

Engine::~Engine() {
  if (g_pEngine == this) g_pEngine = nullptr;
  for (Core::ISystem* system : m_systems) delete system;
  m_systems.clear();
  // The space records are never used after Shutdown; free them here.
  for (GameSpace* space : m_spaces) delete space;
  for (GameSpace* space : m_removalQueue)
    if (std::find(m_spaces.begin(), m_spaces.end(), space) == m_spaces.end()) delete space;
  m_spaces.clear();
  m_removalQueue.clear();
  m_spacesByName.clear();
}

void Engine::AddSystem(Core::ISystem* system) {
  m_systems.push_back(system);
  system->Initialize();
}

void Engine::PostInit() {
  // Saves killed between writing and renaming left their temporaries.
  RemoveStaleSaveFiles();
  if (Core::ScriptBridge* bridge = Core::GetScriptBridge()) m_pLuaState = bridge->CreateLuaState();
  ScriptCallGlobal("PostInit");
  // Systems may be added while post-initialising; index, don't iterate.
  for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->PostInit();
}

void Engine::Update() {
  FrameRateController* frc = g_pFrameRateController;
  if (frc) frc->StartFrame();
  for (GameSpace* space : m_spaces)
    if (!space->Ready()) space->SetReady(true);
  const float dt = frc ? frc->GetDt() : 0.01667f;
  {
    // Cleared however the updates end (a script error throws through here).
    struct InFrame {
      bool& flag;
      explicit InFrame(bool& f) : flag(f) { flag = true; }
      ~InFrame() { flag = false; }
    } inFrame(m_bInFrame);
    for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->Update(dt);
  }
  RemoveQueuedSpaces();
  if (frc) frc->WaitForFrameEnd();
}

void Engine::Shutdown() {
  // Scripts and object teardown may add spaces while this runs; index, don't
  // iterate.
  for (size_t i = 0; i < m_spaces.size(); ++i) {
    GameSpace* space = m_spaces[i];
    const std::string name = space->GetName();
    ScriptRemoveGameSpace(name.c_str());
    space->SetRemoving(true);
    space->DestroyDeadObjects();
    auto it = m_spacesByName.find(name);
    if (it != m_spacesByName.end() && it->second == space) m_spacesByName.erase(it);
  }
  for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->Shutdown();
  if (Core::ScriptBridge* bridge = Core::GetScriptBridge())
    if (m_pLuaState) bridge->CloseLuaState(m_pLuaState);
  m_pLuaState = nullptr;
}

void Engine::Broadcast(Core::Message* message) {
  if (message->m_id == Core::kText && Core::TraceEnabled())
    Core::TraceLine("text", static_cast<Core::MessageUI*>(message)->m_text);
  // Re-read the list on every step: a receiver may add systems.
  for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->ReceiveMessage(message);
}

GameSpace* Engine::AddGameSpace(const char* name) {
  if (!name) return nullptr;
  GameSpace* space = new GameSpace();
  space->SetName(name);
  m_spacesByName[name] = space;
  m_spaces.push_back(space);
  ScriptAddGameSpace(name, space);
  return space;
}

GameSpace* Engine::GetGameSpace(const char* name) {
  if (!name) return nullptr;
  auto it = m_spacesByName.find(name);
  return it == m_spacesByName.end() ? nullptr : it->second;
}

void Engine::RemoveGameSpace(GameSpace* space) {
  if (!space) return;
  const std::string name = space->GetName();
  // Another space may have taken the name since; leave its entry alone.
  auto named = m_spacesByName.find(name);
  if (named != m_spacesByName.end() && named->second == space) m_spacesByName.erase(named);
  auto it = std::find(m_spaces.begin(), m_spaces.end(), space);
  if (it != m_spaces.end()) {
    *it = m_spaces.back();
    m_spaces.pop_back();
  }
  space->SetRemoving(true);
  space->DestroyDeadObjects();
  ScriptRemoveGameSpace(name.c_str());
  delete space;
}

void Engine::QueueSpaceForRemoval(GameSpace* space) {
  if (space && std::find(m_removalQueue.begin(), m_removalQueue.end(), space) == m_removalQueue.end())
    m_removalQueue.push_back(space);
}

void Engine::RemoveQueuedSpaces() {
  // Removing a space may queue more (scripts, object destructors): take the
  // queue in rounds until it stays empty.
  while (!m_removalQueue.empty()) {
    std::vector<GameSpace*> queue;
    queue.swap(m_removalQueue);
    for (GameSpace* space : queue) RemoveGameSpace(space);
  }
}

void Engine::DestroyAllGameSpaces() {
  for (size_t i = 0; i < m_spaces.size(); ++i) m_spaces[i]->Destroy();
}

// Runs one call into the scripts when they exist; a failing call is
// reported and the engine goes on.
template <class Call>
static void CallScripts(lua_State* L, Call call) {
  Core::ScriptBridge* bridge = Core::GetScriptBridge();
  if (!bridge || !L) return;
  try {
    call(*bridge);
  } catch (const std::exception& e) {
    ReportOutput("Error: %s\n", e.what());
  }
}

void Engine::ScriptCallGlobal(const char* name) {
  CallScripts(m_pLuaState, [&](Core::ScriptBridge& b) { b.CallGlobal(m_pLuaState, name); });
}

void Engine::ScriptAddGameSpace(const char* name, GameSpace* space) {
  CallScripts(m_pLuaState, [&](Core::ScriptBridge& b) { b.AddGameSpace(m_pLuaState, name, space); });
}

void Engine::ScriptRemoveGameSpace(const char* name) {
  CallScripts(m_pLuaState, [&](Core::ScriptBridge& b) { b.RemoveGameSpace(m_pLuaState, name); });
}
