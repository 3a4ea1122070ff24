// vtool editor-window LEVEL [--frames N] [--on]
//   Under an X server: the live editor without the graphics system. Opens
//   the "Vantorel" window (1366 x 768, cleared and presented every frame
//   through the renderer layer) and "Kivo Editor" over LEVEL, read from
//   content/data/ below the working folder; runs N frames (600) back to back
//   with the editor on (--on) or off, and prints the mean time of the
//   editor's part of a frame and whether the game's GL context was current
//   after every one of them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "editor/EditorDevice.h"
#include "editor/InGameEditor.h"
#include "main/EditorWindowHost.h"

namespace {

int EditorWindow(const vtool::Args& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: vtool editor-window LEVEL [--frames N] [--on]\n");
    return 2;
  }
  const int frames = std::atoi(vtool::Option(args, "--frames", "600").c_str());
  if (frames < 1 || frames > 1000000) {
    std::fprintf(stderr, "editor-window: --frames takes a count from 1 to 1000000\n");
    return 2;
  }
  EditorWindowHost host;
  std::string error;
  if (!host.Start(args[0], &error)) {
    std::fprintf(stderr, "editor-window: %s\n", error.c_str());
    return 1;
  }
  if (!Editor::Device().Ready()) {
    std::fprintf(stderr, "editor-window: the editor window could not be opened\n");
    return 1;
  }
  if (vtool::HasFlag(args, "--on")) Editor::InGameEditor::SetEditorOn(true);
  for (int i = 0; i < frames; ++i) host.Frame();
  const Editor::EditorFrameTimes& t = Editor::Device().m_times;
  const double n = t.frames > 0 ? t.frames : 1;
  std::printf("editor frame: ui %.2f ms, draw %.2f ms, present %.2f ms (%d frames)\n", t.uiMs / n,
              t.drawMs / n, t.presentMs / n, t.frames);
  std::printf("game context current after every editor frame: %s\n",
              host.GameContextAlwaysCurrent() ? "yes" : "no");
  return host.GameContextAlwaysCurrent() ? 0 : 1;
}

vtool::Register reg{"editor-window",
                    "editor-window LEVEL [--frames N] [--on]  the live editor window over LEVEL "
                    "(X server; no graphics system)",
                    EditorWindow};

}  // namespace
