#pragma once
// A player's health and score, and the death and respawn cycle: at 0 health
// the player waits at m_deathPos for five seconds and comes back at
// m_respawnPos with full health. The score is not saved: every level starts
// at 0.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"

namespace GameLogic {

class Stats : public Core::GameComponent {
 public:
  // Health a player starts and respawns with.
  static constexpr int kFullHealth = 25;

  void PushToLua(lua_State* L) override;
  // The per-frame step; the match rules are not in the game yet, so it does
  // nothing.
  void Update(float dt);

  // Registered members.
  int m_health = kFullHealth;
  float4 m_deathPos;
  float4 m_respawnPos;

  // Run-time state.
  float m_fRespawnCountdown = 0.0f;
  bool m_bAlive = true;
  int m_nScore = 0;
  bool m_bEnabled = true;  // switched off at the end of a match
};

}  // namespace GameLogic
