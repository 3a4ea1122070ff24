#pragma once
// The engine holds the running system together: its ordered systems, the
// live game spaces, the script state and the running flag. It is also the
// factory (its base part), so g_pEngine and g_pFactory name one object.
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/engine/Message.h"
#include "Core/engine/System.h"
#include "Core/engine/factory/Factory.h"

struct lua_State;
class GameSpace;

class Engine : public Factory {
 public:
  Engine();
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Appends the system and calls its Initialize at once.
  void AddSystem(Core::ISystem* system);
  void PostInit();
  // One frame: ready the spaces, update every system, remove queued spaces,
  // wait for the frame's end.
  void Update();
  // True while Update runs the systems: what they ask for then belongs to
  // the frame.
  bool InFrame() const { return m_bInFrame; }
  void Quit() { m_bRunning = false; }
  bool IsRunning() const { return m_bRunning; }
  void Shutdown();

  // Hands the message to every system in order, synchronously.
  void Broadcast(Core::Message* message);

  GameSpace* AddGameSpace(const char* name);
  GameSpace* GetGameSpace(const char* name);
  std::vector<GameSpace*>& GetGameSpaces() { return m_spaces; }
  // Removes a space at once: its objects are destroyed, the scripts are
  // told, and the space is freed. Never call it while walking the spaces.
  void RemoveGameSpace(GameSpace* space);
  void QueueSpaceForRemoval(GameSpace* space);
  void RemoveQueuedSpaces();
  void DestroyAllGameSpaces();

  const std::vector<Core::ISystem*>& GetSystems() const { return m_systems; }
  lua_State* GetLuaState() const { return m_pLuaState; }
  const std::string& GetCurrentLevelName() const { return m_currentLevelName; }
  void SetCurrentLevelName(const std::string& name) { m_currentLevelName = name; }

 private:
  // The engine's calls into scripts: a failing call is reported on stdout
  // as "Error: " and the message, and the engine goes on.
  void ScriptCallGlobal(const char* name);
  void ScriptAddGameSpace(const char* name, GameSpace* space);
  void ScriptRemoveGameSpace(const char* name);

  std::string m_currentLevelName;
  bool m_bRunning = true;
  bool m_bInFrame = false;
  std::vector<Core::ISystem*> m_systems;
  std::unordered_map<std::string, GameSpace*> m_spacesByName;
  std::vector<GameSpace*> m_spaces;
  std::vector<GameSpace*> m_removalQueue;
  lua_State* m_pLuaState = nullptr;
};

extern Engine* g_pEngine;
