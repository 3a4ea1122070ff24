#pragma once
// The ball (the level object named "Light"): a player picks it up by
// touching it, carries it five units above the head and scores once a
// second while carrying it, more the closer the match clock is to zero.
// When the carrier dies the ball lies where it fell, glowing white, for its
// return delay and then flies back to m_startPos.
//
// The carrier is kept by object handle and resolved in the ball's own space
// at every use.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace GameLogic {

class Flag : public Core::GameComponent {
 public:
  // Units above the carrier's centre the ball floats at.
  static constexpr float kCarryHeight = 5.0f;
  // How fast a released ball flies home, and how near home counts as home
  // on each axis.
  static constexpr float kReturnSpeed = 10.0f;
  static constexpr double kHomeTolerance = 0.05;

  // The per-frame step: follow and pay the carrier, or lie, fly home and
  // rest.
  void Update(float dt);
  // Points an award is worth with t seconds left on the match clock.
  static int AwardFor(float t);
  bool IsAtHome(const float4& translation) const;

  // Registered member: the home position.
  float4 m_startPos;

  // Run-time state.
  Handle m_Carrier;  // the carrying player's object
  bool m_bCarried = false;
  float m_fScoringInterval = 1.0f;
  float m_fHoldTime = 1.0f;  // not reset by a pickup
  float m_fReturnDelay = 3.0f;
  float m_fReturnCountdown = 3.0f;

 private:
  void FollowCarrier(float dt);
};

}  // namespace GameLogic
