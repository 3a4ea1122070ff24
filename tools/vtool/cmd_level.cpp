// vtool level-dump NAME and level-roundtrip NAME NEWNAME: load a level from
// content/data/ below the working folder (run them in game/), print or save
// it. The engine is the game's own (EngineAssembly), without a window and
// without drawing, so every component kind of a level is read and written.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Command.h"
#include "main/EngineAssembly.h"

namespace {

// The game's systems, not started (no scripts run): enough to read and
// write levels with every component kind.
std::unique_ptr<Engine> LevelEngine() {
  // Registered before the systems are added, so the type descriptions that the dump walks are in
  // place from the start.
  RegisterReflectedTypes();
  auto engine = std::make_unique<Engine>();
  AddGameSystems(*engine, AssemblyOptions::ForLevelFiles());
  return engine;
}

// Loads the level; false (after the factory's report) when it did not load.
bool Load(Engine& engine, const std::string& name) {
  engine.SetCurrentLevelName("");
  engine.LoadLevel(name);
  // No result of LoadLevel is used; success is judged by the engine's current level name, which
  // must match the requested name exactly.
  return engine.GetCurrentLevelName() == name;
}

// Prints one reflected value, calling itself for types that have members. The data pointer must
// address an object of exactly the given type, since each branch casts without a check. The path
// grows with a dot at each level, so a member pos holding x is printed as pos.x.
void PrintValue(const std::string& path, const TypeInfo* type, const char* data) {
  // A member without a type description is left out of the dump.
  if (!type) return;
  // Types are compared by address, which relies on GET_TYPE giving the same description that the
  // members refer to.
  if (type == GET_TYPE(float)) {
    std::printf("%s = %f\n", path.c_str(), static_cast<double>(*reinterpret_cast<const float*>(data)));
  } else if (type == GET_TYPE(int)) {
    std::printf("%s = %d\n", path.c_str(), *reinterpret_cast<const int*>(data));
  } else if (type == GET_TYPE(unsigned int)) {
    std::printf("%s = %u\n", path.c_str(), *reinterpret_cast<const unsigned int*>(data));
  } else if (type == GET_TYPE(bool)) {
    std::printf("%s = %s\n", path.c_str(), *reinterpret_cast<const bool*>(data) ? "true" : "false");
  } else if (type == GET_TYPE(std::string)) {
    std::printf("%s = \"%s\"\n", path.c_str(), reinterpret_cast<const std::string*>(data)->c_str());
  } else if (type == GET_TYPE(std::vector<int>)) {
    const auto& v = *reinterpret_cast<const std::vector<int>*>(data);
    std::printf("%s = [", path.c_str());
    // The separator is part of the format from the second element on: three elements print as [1,
    // 2, 3], an empty vector as [].
    for (size_t i = 0; i < v.size(); ++i) std::printf(i ? ", %d" : "%d", v[i]);
    std::printf("]\n");
  } else if (type == GET_TYPE(EComponent)) {
    // Read as an int to look up its name, so the enum must keep the size of an int.
    std::printf("%s = %s\n", path.c_str(),
                EComponentEnum().GetName(*reinterpret_cast<const int*>(data)).c_str());
  } else if (!type->GetMembers().empty()) {
    // Offsets count from the enclosing object, so they add up on the way down: a member at 16 with
    // an inner member at 4 is read 20 bytes from the start.
    for (const Member& m : type->GetMembers())
      PrintValue(path + "." + m.m_name, m.m_type, data + m.m_offset);
  } else {
    // A type with neither a branch above nor members shows its type name, so the gap is visible in
    // the dump.
    std::printf("%s = <%s>\n", path.c_str(), type->GetName().c_str());
  }
}

// Exit status 2 means wrong arguments, 1 a level that did not load, and 0 a finished dump.
int LevelDump(const vtool::Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vtool level-dump NAME\n");
    return 2;
  }
  const std::unique_ptr<Engine> owned = LevelEngine();
  Engine& engine = *owned;
  if (!Load(engine, args[0])) return 1;
  for (GameSpace* space : engine.GetGameSpaces()) {
    std::printf("space \"%s\" objects %d\n", space->GetName().c_str(), space->GetObjectCount());
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* object = space->GetObjectAt(i);
      std::printf("  object %d name \"%s\" archetype \"%s\"\n", i, object->name.c_str(),
                  object->archetype.c_str());
      // The kind number serves as the component's slot, the key to its type description and the
      // enum value for its name, so these must agree. Components therefore print in kind order,
      // not in file order.
      for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
        Core::GameComponent* component = object->GetComponent(kind);
        if (!component) continue;
        const TypeInfo* info = engine.GetTypeInfo(kind);
        std::printf("    %s\n", EComponentEnum().GetName(kind).c_str());
        // Without a type description only the component's name is printed.
        if (!info) continue;
        // The indentation is part of the starting path, so nested members keep it in front of
        // their full dotted name.
        for (const Member& m : info->GetMembers())
          PrintValue(std::string("      ") + m.m_name, m.m_type,
                     reinterpret_cast<const char*>(component) + m.m_offset);
      }
    }
  }
  // Shut down explicitly while the objects are no longer needed; the owning pointer frees the
  // engine on return.
  engine.Shutdown();
  return 0;
}

int LevelRoundtrip(const vtool::Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: vtool level-roundtrip NAME NEWNAME\n");
    return 2;
  }
  const std::unique_ptr<Engine> owned = LevelEngine();
  Engine& engine = *owned;
  if (!Load(engine, args[0])) return 1;
  // The result is kept so that the engine is shut down whether or not the save worked, before the
  // exit status is chosen.
  const bool saved = engine.SaveLevel(args[1]);
  engine.Shutdown();
  if (!saved) return 1;
  std::printf("saved %s as %s\n", args[0].c_str(), args[1].c_str());
  return 0;
}

vtool::Register dump{"level-dump", "level-dump NAME            print a level's spaces, objects and components (run in game/)",
                     LevelDump};
vtool::Register roundtrip{"level-roundtrip",
                          "level-roundtrip NAME NEWNAME  load a level and save it as NEWNAME (run in game/)",
                          LevelRoundtrip};

}  // namespace
