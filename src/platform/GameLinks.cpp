/*
 * Forwards calls through one process-wide table of function pointers, testing each entry first so
 * that an empty one gives a fallback value or does nothing.
 */
#include "platform/GameLinks.h"

namespace Platform {

namespace {
bool g_bEditorOn = false;
}

GameLinks& Links() {
  // Built on first use, so entries can be filled in even during static initialisation.
  static GameLinks links;
  return links;
}

int ArenaId(const std::string& name) {
  // Ids start at 1: "Level3" matches index 2 and returns 3.
  for (int id = 1; id <= kArenaCount; ++id)
    if (name == kArenaNames[id - 1]) return id;
  return kNoLevel;
}

int CurrentLevel() { return Links().GetCurrentLevel ? Links().GetCurrentLevel() : kNoLevel; }
bool IsGamePaused() { return Links().IsPaused ? Links().IsPaused() : false; }
void ChangeLevel(int level) {
  if (Links().ChangeLevel) Links().ChangeLevel(level);
}
void PauseAllAudio() {
  if (Links().PauseAll) Links().PauseAll();
}
void ResumeAllAudio() {
  if (Links().ResumeAll) Links().ResumeAll();
}
void StopAllSounds() {
  if (Links().StopAllSounds) Links().StopAllSounds();
}

bool IsEditorOn() { return g_bEditorOn; }
void SetEditorOn(bool on) { g_bEditorOn = on; }

}  // namespace Platform
