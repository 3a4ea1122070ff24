#pragma once
// The game-logic system: the level table (0 the main menu, 1-6 the arenas;
// 8 means no level), level changes, the pause flag the menus set, the text
// commands "ChangeLevel", "MuteMusic" and "MuteAll", the hand-over of every
// contact that begins to the players and then the bullets, and once a frame
// the game components in a fixed order: players, timers, stats, balls,
// bullets.
//
// A level change completes inside the call that asked for it, except while
// a walk over spaces or pools runs (see ComponentWalk.h): loading a level
// removes every space at once, so a load asked for then waits for the walk
// to end. A "ChangeLevel" text that another system passes on during a frame
// waits too, for this system's next update: the changes asked for in one
// frame come to the last of them (loading the others first would leave the
// same level), so a page that sends hundreds costs one load.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/engine/System.h"
#include "gamelogic/BulletSpawner.h"
#include "gamelogic/internal/GameLevel.h"
#include "platform/GameLinks.h"

namespace GameLogic {

class GameLogicSystem : public Core::ISystem {
 public:
  // Sets the process-wide pointer and the window's and the pad playback's
  // links (current level, pause flag, level change).
  GameLogicSystem();
  // Deletes the levels and empties the links.
  ~GameLogicSystem() override;
  GameLogicSystem(const GameLogicSystem&) = delete;
  GameLogicSystem& operator=(const GameLogicSystem&) = delete;

  // Registers the five game components' creators.
  void Initialize() override;
  // Builds the level table; an id already present keeps its level.
  void PostInit() override;
  void Update(float dt) override;
  void ReceiveMessage(Core::Message* message) override;
  std::string GetName() override { return "Game Logic System"; }

  int GetCurrentLevel() const { return m_nCurrentLevel; }
  // Unloads the current level (bullets cleared, its spaces cleared and
  // queued, contact tracking reset), stores the id whether or not it names
  // a level, and loads that level when the table holds it.
  void ChangeLevel(int id);
  // Stops every sound and starts the event, unless sound or music is muted.
  void PlayMusic(const std::string& eventName);

  void UpdatePlayerControllers(float dt);
  void UpdateTimers(float dt);
  void UpdateStats(float dt);
  void UpdateFlags(float dt);

  BulletSpawner& GetBulletSpawner() { return m_BulletSpawner; }
  GameLevel* GetLevel(int id) const;
  // Carries out the level change held back (during a walk or a frame): the
  // last one asked for, with a report when more than one was.
  void RunHeldBackLevelChanges();

  // While set, Update does nothing. The menus set it; it survives level
  // changes.
  bool m_bPaused = false;

 private:
  void OnText(const std::string& text);
  // A level change a text asks for: held while another system's update of
  // the frame runs, else as ChangeLevel.
  void AskForLevel(int id);
  void HoldLevel(int id);
  void OnCollisionEnter(Core::Message* message);
  // A lasting contact can still land a player in the air.
  void OnCollisionStay(Core::Message* message);
  // True when loading the level reads files (a level change that must not
  // run during a walk).
  bool LoadsFiles(int id) const;

  std::unordered_map<int, std::unique_ptr<GameLevel>> m_levels;
  int m_nCurrentLevel = Platform::kNoLevel;
  BulletSpawner m_BulletSpawner;
  int m_heldLevel = Platform::kNoLevel;  // the last change held back
  int m_heldCount = 0;         // how many were asked for since the last one carried out
  bool m_bUpdating = false;
};

}  // namespace GameLogic

extern GameLogic::GameLogicSystem* g_pGameLogicSystem;
