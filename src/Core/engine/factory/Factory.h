#pragma once
// The factory knows the component classes through two tables indexed by
// component kind (a creator and a type record per kind), keeps the archetype
// cache, and reads and writes the level, space and archetype files below
// the working folder:
//   content/data/levels/<name>.level       one space name per line
//   content/data/spaces/<name>.space       the space name, then objects
//   content/data/archetypes/<name>.arche   one object block
// The factory is the engine's base part: g_pFactory and g_pEngine are the
// same object.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/types/archetype/Archetype.h"
#include "Core/types/generic/Generic.h"

class File;
class TypeInfo;
class GameSpace;

namespace Core {
class ComponentCreator;
class GameComponent;
class GameObject;
}  // namespace Core

class Factory {
 public:
  using SpaceCallback = std::function<void(GameSpace*)>;

  static const char* const kLevelFolder;      // "content/data/levels/"
  static const char* const kSpaceFolder;      // "content/data/spaces/"
  static const char* const kArchetypeFolder;  // "content/data/archetypes/"

  Factory();
  virtual ~Factory();
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  // Component kinds.
  void RegisterComponentType(Core::ComponentCreator* creator, const TypeInfo* info);
  const TypeInfo* GetTypeInfo(int kind) const;
  Core::ComponentCreator* GetCreator(int kind) const;
  const std::vector<int>& GetRegisteredKinds() const { return m_registeredKinds; }

  // The most spaces a level file may list: the lines after them are not
  // read (one report), and stay in the level when it is saved.
  static constexpr int kMaxLevelSpaces = 1024;

  // Levels and spaces. LoadLevel and NewLevel remove the current spaces at
  // once: never call them from inside a walk over the engine's spaces or a
  // space's pools (systems change levels from their Update, between walks).
  //
  // Every read of a level or a space file first finishes or rolls back a
  // save that was killed while it replaced its files (SafeFile::RemoveStale),
  // so that whatever reads a level sees one version of it.
  //
  // A level remembers every space name its file listed. A space that could
  // not be loaded keeps its place in the level: SaveLevel writes its name
  // back where it stood, leaves its file as it is and reports it.
  void LoadLevel(const std::string& name, const SpaceCallback& callback = nullptr);
  // Creates the level's file when none exists (an existing one is never
  // emptied), then removes the current spaces and makes the name current.
  // False (after a report, the current spaces and name kept) when the name
  // is refused or no file can be created there.
  bool NewLevel(const std::string& name);
  // Writes the level file and every space file, all replaced together or
  // none (see SafeFile::InstallAll). False (after a report naming the file)
  // when nothing was saved.
  //
  // A space is written only over a file that this level read (or wrote),
  // or as a new file where none exists: a space whose file would replace
  // one the level did not read (a new space named like another level's
  // space; a space read from a file of another name) is refused with a
  // report naming both files, and nothing is written.
  bool SaveLevel(const std::string& name);
  // Counts the level changes (every LoadLevel that read a level file, every
  // NewLevel that made one current): what a dialog opened for one level
  // compares to learn that another has taken its place.
  unsigned LevelChanges() const { return m_levelChanges; }
  // True when a file stands at the named space's file that the current
  // level neither read nor wrote: a space of that name would replace it.
  bool WouldReplaceUnreadFile(const std::string& spaceName) const;
  static std::string SpaceFilePath(const std::string& spaceName);
  GameSpace* LoadSpace(const std::string& name);
  GameSpace* LoadSpaceFile(const std::string& path);
  // Reads a space from the text of a space file (label names it in
  // reports); what LoadSpaceFile does once the file is read. The text must
  // stay alive during the call.
  GameSpace* LoadSpaceFromText(const std::string& label, std::string& text);
  bool SaveSpace(GameSpace* space, const std::string& name);
  // The space names of a level file's text, in order: its non-empty lines
  // without line ends.
  static std::vector<std::string> ParseLevelText(const std::string& text);
  // Removes what saves killed between writing and renaming left in the data
  // folders (run at start-up; every save also cleans the folders it writes).
  static void RemoveStaleSaveFiles();
  // Reads one component block from the file into a new component of the
  // space; null at anything that is not a component block.
  Core::GameComponent* CreateComponentFromFile(File* file, GameSpace* space);

  // Archetypes.
  const Archetype& GetArchetype(const std::string& name) const;
  bool HasArchetype(const std::string& name) const;
  Core::GameObject* CreateObjectFromArchetype(GameSpace* space, const std::string& name);
  void SetArchetype(Core::GameObject* object, const std::string& name);
  bool SaveArchetype(const Archetype& archetype);
  std::map<std::string, Archetype>& GetArchetypes() { return m_archetypes; }

  // A name that may become part of a file name: non-empty, without "/",
  // "\", "..", control characters, carriage return or line feed.
  static bool IsPlainName(const std::string& name);
  // The file name of a level: the name with ".level" appended unless it
  // already ends in ".level".
  static std::string LevelFileName(const std::string& name);

 private:
  std::vector<int> m_registeredKinds;
  Core::ComponentCreator* m_creators[Core::kComponentKinds];
  const TypeInfo* m_typeInfos[Core::kComponentKinds];
  std::map<std::string, Archetype> m_archetypes;
  unsigned m_levelChanges = 0;

  // The spaces the current level's file listed, in order: the GUID of the
  // space read for each, or -1 for one that could not be loaded (kept).
  struct LevelEntry {
    std::string m_name;
    int m_spaceGuid;
  };
  std::vector<LevelEntry> m_levelEntries;
  // The space files the current level read or wrote, by the GUID of the
  // space each was read into or written from (kept for spaces since
  // removed: their files stay the level's own).
  std::map<int, std::string> m_levelFiles;
  bool IsLevelFile(const std::string& path) const;
  // False, after one report naming the level's file and the space's file,
  // when writing the space to path would replace a file this level did not
  // read.
  bool MayWriteSpaceTo(const GameSpace* space, const std::string& path, const std::string& levelPath) const;
  // LoadSpaceFile without finishing interrupted saves first (LoadLevel has
  // done that for all of its spaces).
  GameSpace* ReadSpaceFile(const std::string& path);
  // The level's lines for a save: the engine's spaces in list order, each
  // kept name right after the space it followed in the level file. kept
  // gets the names of spaces listed but not loaded.
  std::vector<std::string> LevelLines(const std::vector<GameSpace*>& spaces,
                                      std::vector<std::string>& kept) const;
};

extern Factory* g_pFactory;
