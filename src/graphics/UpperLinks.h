#pragma once
// The graphics system's calls into the layers above it: the editor's name
// lists (filled while loading, in game and editor builds alike; the
// program's assembly fills them) and the colour of a player, which the game
// logic knows (the game-logic system fills it while it exists). An empty
// entry does nothing, and a player colour nobody answers leaves a glow as
// it is.
#include <string>

#include "Base/math/Math.h"
#include "Core/types/handle/Handle.h"

class GameSpace;

namespace Kivo {

struct UpperLinks {
  void (*AddModelName)(const std::string& name) = nullptr;
  void (*AddNormalTextureName)(const std::string& name) = nullptr;
  void (*AddEmissiveTextureName)(const std::string& name) = nullptr;
  // The colour of the player controller with that handle in the space;
  // false when it does not resolve.
  bool (*PlayerColor)(GameSpace& space, Handle controller, float4* colour) = nullptr;
};

UpperLinks& Upper();

}  // namespace Kivo
