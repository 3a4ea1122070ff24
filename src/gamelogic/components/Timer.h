#pragma once
// The match clock of a level: a start countdown that freezes the players and
// turns them towards the ball, the match time shown on the HUD once a
// second, the current leader (on the HUD and in the colour of the level's
// glowing decor), and the end: every player stopped, the winner or a draw
// shown, and after a short delay the way back to the main menu. It sits on
// the level object named "Timer"; loading an arena lists the arena's
// players in it.
//
// The players are kept by object handle, resolved in the Timer's own space
// at every use, and known by their list position: 1 is blue, 2 purple,
// 3 green, 4 red, whatever their own colour. Only the first four count; a
// list of fewer plays with the players it has (the missing positions score
// nothing and never lead), and a player that no longer resolves counts as
// missing.
#include <string>
#include <vector>

#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace Core {
class GameObject;
}

namespace GameLogic {

class Timer : public Core::GameComponent {
 public:
  static constexpr int kPositions = 4;
  // The countdown's first frame: at or above this many seconds.
  static constexpr float kFirstCountdownFrame = 3.99f;

  void PushToLua(lua_State* L) override;
  // The per-frame step (nothing while no player is listed).
  void Update(float dt);

  void AddPlayer(Handle object) { m_players.push_back(object); }
  const std::vector<Handle>& GetPlayers() const { return m_players; }
  // The listed players that still resolve in the Timer's space, in order.
  std::vector<Core::GameObject*> ResolvePlayers() const;
  // The player at list position 1-4, or null when the list is shorter or
  // the player is gone.
  Core::GameObject* PlayerAt(int position) const;

  // The position whose score is strictly above every other position's
  // (missing ones counting 0), or -1 when the top is shared.
  int StrictLeader() const;
  // "Blue", "Purple", "Green" or "Red" for the strict leader of the scores,
  // "Draw" when the top is shared.
  std::string WinnerName() const;
  static const char* LeaderName(int position);  // "blue" ... "red"

  // Registered members.
  float m_time = 0.0f;        // match seconds left
  float m_startTime = 4.0f;   // start countdown in seconds

  // Run-time state.
  int m_scores[kPositions] = {0, 0, 0, 0};
  bool m_bRunning = true;
  float m_fSecondTimer = 0.0f;
  // The last whole second shown on the HUD and the clock it was read from
  // (-1 and nothing before the first).
  int m_nShownSecond = -1;
  float m_fShownTime = -1.0f;
  float m_fEndDelay = 2.5f;
  int m_nLeader = -1;  // list position 1-4, -1 before anyone led
  // The countdown's first frame has run (its cue and the turn towards the
  // ball happen once a match).
  bool m_bStarted = false;

 private:
  void Countdown(float dt);
  void EndOfMatch(float dt);
  void Running(float dt);
  void Clock(float dt);
  void TurnPlayersToBall();
  // The glowing decor (every named object but the players, the ball and the
  // Timer) takes the colour, each keeping its own alpha.
  void ColourDecor(float r, float g, float b);

  std::vector<Handle> m_players;
};

}  // namespace GameLogic
