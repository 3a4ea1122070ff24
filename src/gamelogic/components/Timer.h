#pragma once
// The match clock of a level: a start countdown that freezes the players,
// the match time and the end of the match. It sits on the level object named
// "Timer"; loading a numbered level lists the level's players in it.
//
// The players are kept by object handle, resolved in the Timer's own space
// at every use; a handle that no longer resolves is passed over.
#include <vector>

#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace Core {
class GameObject;
}

namespace GameLogic {

class Timer : public Core::GameComponent {
 public:
  void PushToLua(lua_State* L) override;
  // The per-frame step; the match rules are not in the game yet, so it does
  // nothing.
  void Update(float dt);

  void AddPlayer(Handle object) { m_players.push_back(object); }
  const std::vector<Handle>& GetPlayers() const { return m_players; }
  // The listed players that still resolve in the Timer's space, in order.
  std::vector<Core::GameObject*> ResolvePlayers() const;

  // Registered members.
  float m_time = 0.0f;        // match seconds left
  float m_startTime = 4.0f;   // start countdown in seconds

  // Run-time state.
  int m_scores[4] = {0, 0, 0, 0};
  bool m_bRunning = true;
  float m_fSecondTimer = 0.0f;
  float m_fEndDelay = 2.5f;
  int m_nLeader = -1;  // list position 1-4, -1 before anyone led

 private:
  std::vector<Handle> m_players;
};

}  // namespace GameLogic
