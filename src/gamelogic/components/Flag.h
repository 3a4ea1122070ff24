#pragma once
// The ball (the level object named "Light"): a player picks it up by
// touching it and scores while carrying it; when the carrier dies it lies
// where it fell for a while and then flies back to m_startPos.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace GameLogic {

class Flag : public Core::GameComponent {
 public:
  // The per-frame step; the match rules are not in the game yet, so it does
  // nothing.
  void Update(float dt);

  // Registered member: the home position.
  float4 m_startPos;

  // Run-time state.
  Handle m_Carrier;  // the carrying player's object
  bool m_bCarried = false;
  float m_fScoringInterval = 1.0f;
  float m_fHoldTime = 1.0f;
  float m_fReturnDelay = 3.0f;
  float m_fReturnCountdown = 3.0f;
};

}  // namespace GameLogic
