/*
 * Carries out the editor's actions on levels, spaces, objects and archetypes. A typed name is
 * checked first, then the factory or engine does the work, and most actions end by updating the
 * shared selection that later ones start from. Refused carries a line for the user, while Nothing
 * ends quietly when there is nothing to act on or a step gave no object. Creating objects or
 * components can move existing ones in memory, so pointers are fetched again from a handle or
 * ObjectRef after such steps.
 */
#include "editor/EditorActions.h"

#include <algorithm>
#include <filesystem>

#include "Base/reflection/Enum.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/Factory.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"

namespace Editor {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Removes every trailing slash, so "a/b//" becomes "a/b"; a lone "/" becomes empty.
std::string StripSlash(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// The second test refuses the empty name and names made only of spaces, since neither has a
// character other than a space.
bool IsFileNameAllowed(const std::string& name) {
  return Factory::IsPlainName(name) && name.find_first_not_of(' ') != std::string::npos;
}

bool IsObjectNameAllowed(const std::string& name) {
  // The data files keep texts between double quotes without escapes.
  for (unsigned char c : name)
    if (c == '"' || c < 0x20 || c == 0x7f) return false;
  return true;
}

bool IsArchetypeNameAllowed(const std::string& name) {
  return IsFileNameAllowed(name) && IsObjectNameAllowed(name);
}

bool LevelExists(const std::string& name) {
  // The folder and file name are joined as they stand, so the folder constant has to bring its own
  // trailing slash.
  return PathExists(std::string(Factory::kLevelFolder) + Factory::LevelFileName(name));
}

bool ArchetypeExists(const std::string& name) {
  return PathExists(std::string(Factory::kArchetypeFolder) + name + ".arche");
}

std::vector<std::string> ListStems(const std::string& folder, const std::string& extension) {
  std::vector<std::string> stems;
  for (const std::string& path : ListDirectory(StripSlash(folder))) {
    std::error_code ec;
    // The error_code form does not throw: an entry that vanished or cannot be examined counts as
    // no regular file and is skipped.
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    const std::string file = std::filesystem::path(path).filename().string();
    // The length test comes first so that the subtraction cannot wrap around, and it also drops a
    // file named just ".level". For "cave.level" the sizes are 10 and 6: the comparison starts at
    // 4 and the stem is "cave".
    if (file.size() <= extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    const std::string stem = file.substr(0, file.size() - extension.size());
    if (IsFileNameAllowed(stem)) stems.push_back(stem);
  }
  // Sorted by byte value, so "Zoo" comes before "attic".
  std::sort(stems.begin(), stems.end());
  return stems;
}

std::vector<std::string> LevelNames() { return ListStems(Factory::kLevelFolder, ".level"); }
std::vector<std::string> SpaceNames() { return ListStems(Factory::kSpaceFolder, ".space"); }
std::vector<std::string> ArchetypeNames() {
  std::vector<std::string> names = ListStems(Factory::kArchetypeFolder, ".arche");
  // ListStems checks only the file name rule. A stem that cannot stand between double quotes in a
  // data file is dropped here, so it is never offered.
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !IsArchetypeNameAllowed(name); }),
              names.end());
  return names;
}

// ---------------------------------------------------------------- levels

ActionResult NewLevel(const std::string& name) {
  if (!IsFileNameAllowed(name)) return ActionResult::Refused("Not a valid level name: " + Quoted(name));
  // Tested before the factory is asked, so creating a level does not replace one on disk.
  if (LevelExists(name))
    return ActionResult::Refused("Level " + Quoted(name) +
                                 " exists already; open it with File > Open Level");
  if (!g_pFactory || !g_pFactory->NewLevel(name))
    return ActionResult::Refused("Could not create level " + Quoted(name));
  // The selection still refers to what was being edited before the new level, so it is dropped
  // once creation has succeeded, not earlier.
  ClearSelection();
  ResetCameraOrientation();
  return ActionResult::Done();
}

ActionResult OpenLevel(const std::string& name) {
  if (!g_pFactory) return ActionResult::Nothing();
  // Undo commands refer to objects of the level being replaced, so they go before the load.
  // LoadLevel's outcome is not examined here: Done means that the load was asked for, and the
  // history is empty either way.
  History().Clear();
  g_pFactory->LoadLevel(name);
  ClearSelection();
  SelectFirst();
  ResetCameraOrientation();
  return ActionResult::Done();
}

ActionResult SaveLevel(const std::string& name) {
  if (!IsFileNameAllowed(name)) return ActionResult::Refused("Not a valid level name: " + Quoted(name));
  // An existing level of this name is no obstacle, unlike in NewLevel: saving again over the same
  // file is the usual case.
  if (!g_pFactory || !g_pFactory->SaveLevel(name))
    return ActionResult::Refused("Could not save level " + Quoted(name) +
                                 "; the files on disk are unchanged.");
  return ActionResult::Done();
}

// ---------------------------------------------------------------- spaces

ActionResult CreateSpace(const std::string& name) {
  if (!IsFileNameAllowed(name)) return ActionResult::Refused("Not a valid space name: " + Quoted(name));
  if (!g_pEngine) return ActionResult::Nothing();
  // Two spaces of one name would share one file (and one entry of the
  // engine's name map): the save would lose one of them.
  bool taken = g_pEngine->GetGameSpace(name.c_str()) != nullptr;
  // Either match is enough: the engine's lookup by name, or a listed space whose own name is
  // equal.
  for (GameSpace* space : g_pEngine->GetGameSpaces()) taken = taken || space->GetName() == name;
  if (taken) return ActionResult::Refused("Space " + Quoted(name) + " exists already");
  // A save would write the new space over that file, which another level
  // (or nobody) reads: the name is refused before anything is made.
  if (g_pFactory && g_pFactory->WouldReplaceUnreadFile(name))
    return ActionResult::Refused("Space " + Quoted(name) + " would replace " + Factory::SpaceFilePath(name) +
                                 ", which this level did not read; choose another name");
  GameSpace* space = g_pEngine->AddGameSpace(name.c_str());
  if (!space) return ActionResult::Nothing();
  space->SetName(name);
  // Selected at once, so objects created next go into this space.
  SelectSpace(space);
  return ActionResult::Done();
}

ActionResult LoadSpace(const std::string& name) {
  // An unusable name ends quietly here, without the message CreateSpace gives.
  if (!g_pFactory || !IsFileNameAllowed(name)) return ActionResult::Nothing();
  GameSpace* space = g_pFactory->LoadSpace(name);
  if (!space) return ActionResult::Nothing();
  SelectSpace(space);
  return ActionResult::Done();
}

void DeleteSpace(GameSpace* space) {
  if (!space) return;
  space->Destroy();
  // The selection is a number and -1 means none. It is reset whichever space was destroyed,
  // because removing one may change which space a number stands for.
  Globals().m_selectedSpace = -1;
}

// ---------------------------------------------------------------- objects

ActionResult CreateObject(const std::string& name) {
  // A nameless object would never be hit by a shot.
  if (name.empty() || !IsObjectNameAllowed(name))
    return ActionResult::Refused("Not a valid object name: " + Quoted(name));
  GameSpace* space = SelectedSpace();
  if (!space) return ActionResult::Nothing();
  Core::GameObject* object = space->CreateEmptyObject();
  if (!object) return ActionResult::Nothing();
  // Kept by value because CreateComponent may move the object; the pointer is fetched again
  // through it below.
  const Handle handle = object->m_handle;
  object->SetName(name);
  SelectObject(object);
  Core::GameComponent* transform = space->CreateComponent(EComponent::Transform);
  object = space->GetGameObject(handle);
  // If either is missing, the object stays without a Transform and the action still reports Done.
  if (transform && object) {
    object->AddComponent(transform);
    transform->Initialize();
  }
  return ActionResult::Done();
}

ActionResult LoadObject(const std::string& name, const std::string& archetype) {
  // As a created one: a nameless object would never be hit by a shot.
  if (name.empty() || !IsObjectNameAllowed(name))
    return ActionResult::Refused("Not a valid object name: " + Quoted(name));
  GameSpace* space = SelectedSpace();
  if (!space || !g_pFactory) return ActionResult::Nothing();
  // The archetype name is not checked here; one that yields no object ends the action with
  // Nothing.
  Core::GameObject* object = g_pFactory->CreateObjectFromArchetype(space, archetype);
  if (!object) return ActionResult::Nothing();
  // Set after creation, so the typed name replaces any the archetype brought.
  object->SetName(name);
  SelectObject(object);
  return ActionResult::Done();
}

ActionResult CopyPasteObject() {
  if (!g_pEngine || g_pEngine->GetGameSpaces().empty()) return ActionResult::Nothing();
  GameSpace* space = SelectedSpace();
  // A reference rather than a pointer, as it has to outlive the creation of the copy. The copy
  // goes into the selected space, which need not be the source's own.
  const ObjectRef source = ObjectRef::To(SelectedObject());
  if (!space || !source.IsSet()) return ActionResult::Nothing();
  Core::GameObject* copy = space->CreateEmptyObject();
  if (!copy) return ActionResult::Nothing();
  const Handle handle = copy->m_handle;
  // Creating the copy may have moved the source (same space, pool grown).
  const Core::GameObject* original = source.ResolveAlive();
  if (!original) {
    // Without a source the new object would stay behind empty, so it is removed again.
    copy->Destroy();
    return ActionResult::Nothing();
  }
  copy->CopyFrom(original);
  // Copying can create components and move objects, so both sides are looked up again before the
  // name is read and written.
  copy = space->GetGameObject(handle);
  original = source.ResolveAlive();
  if (!copy || !original) return ActionResult::Nothing();
  // The selection stays on the source, so pasting "crate" twice gives two objects named
  // "crate_copy".
  copy->SetName(original->name + "_copy");
  // As an archetype's instance is: world matrix, body mass and the rest.
  copy->Initialize();
  return ActionResult::Done();
}

void DeleteObject(Core::GameObject* object) {
  if (!object) return;
  object->Destroy();
  // Cleared whichever object was passed in, even if another one was selected.
  Globals().m_selectedObject = ObjectRef();
}

ActionResult RenameObject(const std::string& name) {
  // Only the text rule applies, so an empty name is accepted here.
  if (!IsObjectNameAllowed(name))
    return ActionResult::Refused("Not a valid object name: " + Quoted(name));
  Core::GameObject* object = SelectedObject();
  if (!object) return ActionResult::Nothing();
  object->SetName(name);
  return ActionResult::Done();
}

ActionResult SaveToNewArchetype(const std::string& name) {
  Core::GameObject* object = SelectedObject();
  if (!object || !g_pFactory) return ActionResult::Nothing();
  if (!IsArchetypeNameAllowed(name))
    return ActionResult::Refused("Not a valid archetype name: " + Quoted(name));
  if (ArchetypeExists(name)) return ActionResult::Refused("Archetype " + Quoted(name) + " exists already");
  // The object now belongs to the new archetype, which is written under the
  // typed name (never over the archetype it came from).
  object->archetype = name;
  g_pFactory->SetArchetype(object, name);
  // The file was absent before the write, so its presence now is what shows that the archetype was
  // saved.
  if (!ArchetypeExists(name))
    return ActionResult::Refused("Could not save archetype " + Quoted(name));
  return ActionResult::Done();
}

ActionResult SaveToExistingArchetype(const std::string& name) {
  Core::GameObject* object = SelectedObject();
  // A bad name ends quietly, and Done means only that the write was asked for: the file's
  // existence is not tested before or after.
  if (!object || !g_pFactory || !IsArchetypeNameAllowed(name)) return ActionResult::Nothing();
  object->archetype = name;
  g_pFactory->SetArchetype(object, name);
  return ActionResult::Done();
}

ActionResult AddComponent(int kind) {
  Core::GameObject* object = SelectedObject();
  // The kind is used for lookups below, so it must lie from 0 to kComponentKinds - 1; anything
  // else is dropped first.
  if (!object || !g_pFactory || kind < 0 || kind >= Core::kComponentKinds)
    return ActionResult::Nothing();
  const std::string kindName = EComponentEnum().GetName(kind);
  // Proxies are many per object; any other kind is one per object, and
  // adding it again would replace the configured component by a default.
  if (kind != static_cast<int>(EComponent::LuaProxy) && object->GetComponent(kind))
    return ActionResult::Refused(Quoted(object->name) + " already has a " + kindName);
  // Asked before creation, so a kind without a creator gets a message instead of ending quietly.
  if (!g_pFactory->GetCreator(kind))
    return ActionResult::Refused("No " + kindName + " component can be made here");
  // The component lives in its object's space, whose handle table the
  // object resolves it through.
  GameSpace* space = object->m_space;
  const Handle handle = object->m_handle;
  Core::GameComponent* component = space->CreateComponent(kind);
  if (!component) return ActionResult::Nothing();
  object = space->GetGameObject(handle);
  if (!object) return ActionResult::Nothing();
  // Read before attaching, since the component may not be at the same address afterwards.
  // Initialize runs last, on the component looked up by this handle, when it already has its
  // owner.
  const Handle added = component->m_handle;
  object->AddComponent(component);
  if (Core::GameComponent* attached = space->GetComponentByHandle(added, kind)) attached->Initialize();
  return ActionResult::Done();
}

void RemoveComponent(int kind) {
  if (Core::GameObject* object = SelectedObject()) object->RemoveComponent(kind);
}

ActionResult ChangeArchetype(const std::string& archetype) {
  Core::GameObject* object = SelectedObject();
  if (!object || !g_pFactory) return ActionResult::Nothing();
  // The replacement takes the object's place in its own space (whichever
  // space is selected), where the save writes it.
  GameSpace* space = object->m_space;
  // The reference and the copied name stay usable after the old object moves or is destroyed.
  const ObjectRef old = ObjectRef::To(object);
  const std::string name = object->name;
  // The pose by value: making the new object may move the old one.
  Core::Transform kept;
  auto* transform = object->GetComponent<Core::Transform>(EComponent::Transform);
  const bool hadTransform = transform != nullptr;
  if (transform) kept = *transform;

  // Made before the old object is destroyed, so an archetype that cannot be created leaves the old
  // object in place.
  Core::GameObject* created = g_pFactory->CreateObjectFromArchetype(space, archetype);
  if (!created) return ActionResult::Nothing();
  const ObjectRef fresh = ObjectRef::To(created);
  created->SetName(name);
  if (Core::GameObject* previous = old.ResolveAlive()) previous->Destroy();
  // Looked up again because destroying the old object may affect where the new one lives.
  created = fresh.ResolveAlive();
  if (!created) return ActionResult::Nothing();
  SelectObject(created);
  // If the old object had no Transform, the new one keeps the pose from its archetype; if the new
  // one has none, the kept pose is dropped.
  if (hadTransform)
    if (auto* target = created->GetComponent<Core::Transform>(EComponent::Transform)) *target = kept;
  return ActionResult::Done();
}

}  // namespace Editor
