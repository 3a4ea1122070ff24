#pragma once
// A level of the game: the main menu (no file, no space) or one of the six
// arenas, each read from its level file by the factory.
//
// A level remembers the spaces its load reported by identity (their GUIDs),
// never by pointer: the editor, a script or another level load may remove
// them behind its back, and unloading passes over every space that is gone.
#include <string>
#include <vector>

#include "platform/GameLinks.h"

class GameSpace;

namespace GameLogic {

class GameLevel {
 public:
  explicit GameLevel(std::string name) : m_name(std::move(name)) {}
  virtual ~GameLevel() = default;
  GameLevel(const GameLevel&) = delete;
  GameLevel& operator=(const GameLevel&) = delete;

  // Reads the level file of this name (nothing for an empty name); every
  // space the load reports is remembered.
  virtual void Load();
  virtual void Update(float dt) {}
  // Clears and queues for removal every remembered space that still exists,
  // then forgets them.
  virtual void Unload();

  const std::string& GetName() const { return m_name; }
  const std::vector<int>& GetSpaceGuids() const { return m_spaceGuids; }

 protected:
  // The last space the load reported, while it still exists.
  GameSpace* LastLoadedSpace() const;
  // The arenas' load: the base load, then the players of the last loaded
  // space listed in its "Timer" object's Timer, each told to show its
  // numbers on the HUD.
  void LoadArena();

 private:
  void OnSpaceLoaded(GameSpace* space);

  std::string m_name;
  std::vector<int> m_spaceGuids;
};

// The six arenas, named by Platform::kArenaNames.
class GameLevel_1 : public GameLevel {
 public:
  GameLevel_1() : GameLevel(Platform::kArenaNames[0]) {}
  void Load() override { LoadArena(); }
};
class GameLevel_2 : public GameLevel {
 public:
  GameLevel_2() : GameLevel(Platform::kArenaNames[1]) {}
  void Load() override { LoadArena(); }
};
class GameLevel_3 : public GameLevel {
 public:
  GameLevel_3() : GameLevel(Platform::kArenaNames[2]) {}
  void Load() override { LoadArena(); }
};
class GameLevel_4 : public GameLevel {
 public:
  GameLevel_4() : GameLevel(Platform::kArenaNames[3]) {}
  void Load() override { LoadArena(); }
};
class GameLevel_5 : public GameLevel {
 public:
  GameLevel_5() : GameLevel(Platform::kArenaNames[4]) {}
  void Load() override { LoadArena(); }
};
class GameLevel_6 : public GameLevel {
 public:
  GameLevel_6() : GameLevel(Platform::kArenaNames[5]) {}
  void Load() override { LoadArena(); }
};

// The main menu: no file and no space of its own.
class MainMenu : public GameLevel {
 public:
  MainMenu() : GameLevel("") {}
  ~MainMenu() override = default;
  void Load() override {}
  void Unload() override {}
};

}  // namespace GameLogic
