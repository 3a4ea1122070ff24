#pragma once
// The game-logic manager: registers the creators of the core component
// kinds no other system registers, and once a frame fires the hooks of
// every ready space ("LogicUpdate" unless the space is paused, then
// "FrameUpdate") and afterwards sweeps the dead objects of every ready
// space, so an object destroyed by a hook stays resolvable for the hooks
// that follow it in the same frame.
#include <string>

#include "Core/engine/System.h"

namespace GameLogic {

class GameLogicManager : public Core::ISystem {
 public:
  GameLogicManager();
  ~GameLogicManager() override;
  GameLogicManager(const GameLogicManager&) = delete;
  GameLogicManager& operator=(const GameLogicManager&) = delete;

  // Registers Transform (7), Paintable (9), ParticleSystem (16),
  // Renderable (8) and the script proxy (23), in this order.
  void Initialize() override;
  void Update(float dt) override;
  std::string GetName() override { return "GameLogic"; }
};

}  // namespace GameLogic

extern GameLogic::GameLogicManager* g_pGameLogicManager;
