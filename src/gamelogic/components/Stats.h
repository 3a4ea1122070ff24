#pragma once
// A player's health and score, and the death and respawn cycle: at 0 health
// the player drops the ball if carrying it, bursts into particles and waits
// at m_deathPos; the HUD counts the last three of five seconds down; then
// the player comes back at m_respawnPos with full health. The score is not
// saved: every level starts at 0.
//
// A level keeps m_deathPos out of every shot's reach (a closed cell outside
// the arena): a dead player's object still takes hits.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"

namespace GameLogic {

class Stats : public Core::GameComponent {
 public:
  // Health a player starts and respawns with.
  static constexpr int kFullHealth = 25;
  // Seconds from a death to the respawn.
  static constexpr float kRespawnDelay = 5.0f;

  void PushToLua(lua_State* L) override;
  // The per-frame step: the countdown while dead, then the death of a
  // player whose health has run out.
  void Update(float dt);
  // Dead: health back to full, the countdown started, the player moved to
  // m_deathPos facing its default direction, every bullet stuck in it gone.
  // A silent death (the end of a match) shows no burst and tells nobody.
  void Die(bool silent);
  // Alive again at m_respawnPos, standing still, the weapon cold.
  void Respawn();

  // Registered members.
  int m_health = kFullHealth;
  float4 m_deathPos;
  float4 m_respawnPos;

  // Run-time state.
  float m_fRespawnCountdown = 0.0f;
  bool m_bAlive = true;
  int m_nScore = 0;
  bool m_bEnabled = true;  // switched off at the end of a match

 private:
  // "togglePlayerDead" with the owner's player number and the state.
  void ShowDeadState(int state);
};

}  // namespace GameLogic
