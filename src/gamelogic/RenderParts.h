#pragma once
// INTERIM (removed when the graphics system is merged): the render and
// effect components the match rules use, when this tree has them.
#if __has_include("graphics/RenderComponents.h")
#define VT_GAMELOGIC_RENDER 1
#include "graphics/Camera.h"
#include "graphics/EffectComponents.h"
#include "graphics/KivoGraphics.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#else
#define VT_GAMELOGIC_RENDER 0
#include "graphics/Camera.h"
#endif

namespace GameLogic {
// Camera i of the graphics system (null outside its cameras).
Camera* PlayerCamera(int index);
}  // namespace GameLogic
