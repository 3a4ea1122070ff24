// vtool editor-snapshot LEVEL FILE.png [--off] [--select SPACE/OBJECT] [--frames N]
//   Loads the level (from content/data/ below the working folder), builds
//   the editor, turns it on (unless --off), draws N frames (3) through the
//   offscreen GL host and writes the 1280 x 800 picture.
// vtool editor-drive LEVEL SCRIPT
//   Loads the level, builds the editor (off, as it starts) and runs the
//   script's UI steps on the null host (see src/editor/UiDriver.h). Exit
//   status 0 when every step passed, 1 when a step failed or the level did
//   not load, 2 for wrong arguments or a malformed script (then no step
//   runs).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Base/registration/Registration.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "editor/InGameEditor.h"
#include "editor/UiDriver.h"
#include "editor/UiHosts.h"
#include "main/EngineAssembly.h"

namespace {

// The game's systems as StartEditor assembles them (EngineAssembly), without
// a window and without drawing, so that every component kind of a level is
// read and saved; then the editor system, last.
struct EditorRun {
  EditorRun() {
    RegisterAllTypes();
    engine = new Engine();
    AddGameSystems(*engine, AssemblyOptions::ForLevelFiles(false));
  }
  ~EditorRun() {
    engine->Shutdown();
    delete engine;
    Editor::InGameEditor::ResetForTests();
  }
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  // False (after the factory's report) when the level did not load.
  bool Load(const std::string& level) {
    engine->SetCurrentLevelName("");
    engine->LoadLevel(level);
    return engine->GetCurrentLevelName() == level;
  }
  void StartEditor() {
    engine->AddSystem(new Editor::InGameEditor());
    engine->PostInit();
  }

  Engine* engine;
};

std::string Plural(size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Selects the object named "SPACE/OBJECT"; false when there is none.
bool SelectNamed(const std::string& path) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return false;
  GameSpace* space = g_pEngine->GetGameSpace(path.substr(0, slash).c_str());
  Core::GameObject* object = space ? space->FindObjectByName(path.substr(slash + 1)) : nullptr;
  if (!object) return false;
  Editor::SelectSpace(space);
  Editor::SelectObject(object);
  return true;
}

// The editor windows drawn in the last frame, in the order ImGui made them.
std::string DrawnWindows() {
  std::string names;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (!window->Active || (window->Flags & ImGuiWindowFlags_ChildWindow)) continue;
    const std::string name = window->Name;
    if (name.find("##") != std::string::npos) continue;
    names += " " + name;
  }
  return names.empty() ? " none" : names;
}

int EditorSnapshot(const vtool::Args& args) {
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: vtool editor-snapshot LEVEL FILE.png [--off] [--select SPACE/OBJECT] "
                 "[--frames N]\n");
    return 2;
  }
  const std::string level = args[0];
  const std::string file = args[1];
  const int frames = std::atoi(vtool::Option(args, "--frames", "3").c_str());
  const std::string select = vtool::Option(args, "--select", "");
  if (frames < 1 || frames > 10000) {
    std::fprintf(stderr, "editor-snapshot: --frames takes a count from 1 to 10000\n");
    return 2;
  }
  EditorRun run;
  if (!run.Load(level)) return 1;
  Editor::OffscreenGlHost host;
  if (!host.Ok()) {
    std::fprintf(stderr, "editor-snapshot: no OpenGL 4.5 context: %s\n", host.Error().c_str());
    return 1;
  }
  run.StartEditor();
  if (!vtool::HasFlag(args, "--off")) Editor::InGameEditor::SetEditorOn(true);
  if (!select.empty() && !SelectNamed(select)) {
    std::fprintf(stderr, "editor-snapshot: no object %s\n", select.c_str());
    return 1;
  }
  for (int i = 0; i < frames; ++i) host.Frame();
  std::string error;
  if (!host.WritePng(file, &error)) {
    std::fprintf(stderr, "editor-snapshot: %s\n", error.c_str());
    return 1;
  }
  size_t objects = 0;
  for (GameSpace* space : run.engine->GetGameSpaces()) objects += space->GetObjectCount();
  std::string selected = "nothing";
  if (Core::GameObject* object = Editor::SelectedObject())
    selected = object->m_space->GetName() + "/" + object->name;
  std::printf("editor-snapshot: level %s, %s, %s, selected %s\n", level.c_str(),
              Plural(run.engine->GetGameSpaces().size(), "space").c_str(),
              Plural(objects, "object").c_str(), selected.c_str());
  std::printf("windows:%s\n", DrawnWindows().c_str());
  std::printf("wrote %s (%dx%d)\n", file.c_str(), Editor::kUiWidth, Editor::kUiHeight);
  return 0;
}

int EditorDrive(const vtool::Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: vtool editor-drive LEVEL SCRIPT\n");
    return 2;
  }
  std::ifstream script(args[1]);
  if (!script) {
    std::fprintf(stderr, "editor-drive: cannot read %s\n", args[1].c_str());
    return 2;
  }
  EditorRun run;
  if (!run.Load(args[0])) return 1;
  Editor::NullUiHost host;
  run.StartEditor();
  Editor::UiDriver driver(host);
  const int status = driver.RunScript(script, stdout);
  std::fflush(stdout);
  return status;
}

vtool::Register snapshot{"editor-snapshot",
                         "editor-snapshot LEVEL FILE.png [--off] [--select SPACE/OBJECT] [--frames N]"
                         "  the editor's windows as a picture",
                         EditorSnapshot};
vtool::Register drive{"editor-drive", "editor-drive LEVEL SCRIPT  runs a script of editor UI steps",
                      EditorDrive};

}  // namespace
