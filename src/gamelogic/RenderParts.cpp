/*
 * Hands out player cameras from the graphics system, or from a fallback ViewManager made on first
 * call with four cameras and kept.
 */
#include "gamelogic/RenderParts.h"

#if !VT_GAMELOGIC_RENDER
#include "graphics/ViewManager.h"
#endif

namespace GameLogic {

Camera* PlayerCamera(int index) {
#if VT_GAMELOGIC_RENDER
  return g_pKivoGraphics ? g_pKivoGraphics->GetCamera(index) : nullptr;
#else
  static ViewManager* views = [] {
    auto* v = new ViewManager();
    for (int i = 0; i < 4; ++i) v->AddCamera();
    return v;
  }();
  return views->GetCamera(index);
#endif
}

}  // namespace GameLogic
