#pragma once
// The input layer's calls into systems that are added after it: the game
// logic's level, pause flag and level change (read by the window procedure
// and the pad playback), and the audio manager's pause, resume and stop.
// Each system fills in its entries when it is constructed; an empty entry
// means that system does not exist (no game logic: no level; no audio: no
// sound to pause). Also the editor's on switch,
// and the level ids and arena names every layer above shares.
#include <string>

namespace Platform {

// Level ids: the main menu, the arenas 1 to kArenaCount, and no level
// (before the first load, and what an absent game logic answers).
constexpr int kMainMenuLevel = 0;
constexpr int kArenaCount = 6;
constexpr int kNoLevel = 8;

// The arenas' names, which are also the stems of their level files and the
// words "ChangeLevel" takes: arena id n is kArenaNames[n - 1].
inline constexpr const char* kArenaNames[kArenaCount] = {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6"};

constexpr bool IsArena(int level) { return level >= 1 && level <= kArenaCount; }
// The id of the arena with that name; kNoLevel for any other word.
int ArenaId(const std::string& name);

struct GameLinks {
  int (*GetCurrentLevel)() = nullptr;
  bool (*IsPaused)() = nullptr;
  void (*ChangeLevel)(int level) = nullptr;
  void (*PauseAll)() = nullptr;
  void (*ResumeAll)() = nullptr;
  void (*StopAllSounds)() = nullptr;
};

GameLinks& Links();

// The same calls, answering for an absent system.
int CurrentLevel();
bool IsGamePaused();
void ChangeLevel(int level);
void PauseAllAudio();
void ResumeAllAudio();
void StopAllSounds();

// Whether the in-game editor is switched on: physics does not step, player
// controllers leave the cameras alone and the frame draws the editor's way
// while it is. The editor flips this process-wide switch when it turns
// itself on or off; it is off until then (and always in game mode).
bool IsEditorOn();
void SetEditorOn(bool on);

}  // namespace Platform
