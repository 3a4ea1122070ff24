#pragma once
// What the editor's buttons do, as plain functions: each returns whether it
// did its work and, when it refused, one line saying why (shown under the
// dialog's buttons). A refused action creates, loads and writes nothing.
//
// Level actions remove or walk spaces: call them from the menu bar (drawn
// before any window walks the spaces), never from inside a walk. Actions
// that remove a component or an object end the caller's walk over that
// object's components.
#include <string>
#include <vector>

class GameSpace;

namespace Core {
class GameObject;
}

namespace Editor {

struct ActionResult {
  bool ok = false;
  std::string message;  // empty when nothing needs saying

  static ActionResult Done() { return {true, {}}; }
  static ActionResult Refused(std::string why) { return {false, std::move(why)}; }
  static ActionResult Nothing() { return {false, {}}; }
};

// Names typed into dialogs.
// Level, space and archetype names become file names: plain and not only
// blanks.
bool IsFileNameAllowed(const std::string& name);
// Object names may be empty; no double quote or control character.
bool IsObjectNameAllowed(const std::string& name);
// Archetype names are both: a file's name, and a text that space files
// keep between double quotes.
bool IsArchetypeNameAllowed(const std::string& name);

// True when anything (file, folder, ...) stands at the level's file.
bool LevelExists(const std::string& name);
bool ArchetypeExists(const std::string& name);

// Regular files of the folder with that extension whose stems are plain
// names, as sorted stems.
std::vector<std::string> ListStems(const std::string& folder, const std::string& extension);
std::vector<std::string> LevelNames();
std::vector<std::string> SpaceNames();
std::vector<std::string> ArchetypeNames();

// Levels.
ActionResult NewLevel(const std::string& name);
// Clears the history, loads the level, selects its first space and object
// and resets the camera; a level that fails to load stays as it was.
ActionResult OpenLevel(const std::string& name);
ActionResult SaveLevel(const std::string& name);

// Spaces.
ActionResult CreateSpace(const std::string& name);
ActionResult LoadSpace(const std::string& name);
void DeleteSpace(GameSpace* space);

// Objects (in the selected space, on the selected object).
ActionResult CreateObject(const std::string& name);
// Refuses an empty name, as well as the names no object may have.
ActionResult LoadObject(const std::string& name, const std::string& archetype);
ActionResult CopyPasteObject();
void DeleteObject(Core::GameObject* object);
ActionResult RenameObject(const std::string& name);
ActionResult SaveToNewArchetype(const std::string& name);
ActionResult SaveToExistingArchetype(const std::string& name);
ActionResult AddComponent(int kind);
void RemoveComponent(int kind);
ActionResult ChangeArchetype(const std::string& archetype);

}  // namespace Editor
