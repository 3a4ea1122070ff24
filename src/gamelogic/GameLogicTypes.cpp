// The game components' reflection rows and creators. The member lists
// decide what level files hold and what the editor shows, in this order;
// the controller lists m_fJumpSpeed twice, so its blocks carry that line
// twice and both lines fill the same field.
#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "gamelogic/components/Bullet.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "gamelogic/components/Timer.h"

namespace GameLogic {

namespace {

constexpr int kGameLogicTypesOrder = 40;

void RegisterGameLogicTypes() {
  REGISTER_TYPE_NAMED(PlayerController, "PlayerController", false);
  ADD_MEMBER(PlayerController, m_nGamePadID);
  ADD_MEMBER(PlayerController, m_WorldUp);
  ADD_MEMBER(PlayerController, m_fOverHeatUpdate);
  ADD_MEMBER(PlayerController, m_fJumpSpeed);
  ADD_MEMBER(PlayerController, m_fJumpCancel);
  ADD_MEMBER(PlayerController, m_fMaxMoveSpeed);
  ADD_MEMBER(PlayerController, m_fJumpSpeed);
  ADD_MEMBER(PlayerController, m_DefaultForward);
  ADD_MEMBER(PlayerController, m_fTimeToShoot);
  ADD_MEMBER(PlayerController, m_Color);

  REGISTER_TYPE_NAMED(Stats, "Stats", false);
  ADD_MEMBER(Stats, m_health);
  ADD_MEMBER(Stats, m_deathPos);
  ADD_MEMBER(Stats, m_respawnPos);

  REGISTER_TYPE_NAMED(Timer, "Timer", false);
  ADD_MEMBER(Timer, m_time);
  ADD_MEMBER(Timer, m_startTime);

  REGISTER_TYPE_NAMED(Bullet, "Bullet", false);
  ADD_MEMBER(Bullet, m_fMaxTime);
  ADD_MEMBER(Bullet, m_fRadius);

  REGISTER_TYPE_NAMED(Flag, "Flag", false);
  ADD_MEMBER(Flag, m_startPos);
}

template <class T>
void Register(EComponent kind) {
  static Core::ComponentCreatorType<T> creator(static_cast<int>(kind));
  if (g_pFactory) g_pFactory->RegisterComponentType(&creator, GET_TYPE(T));
}

}  // namespace

void RegisterGameComponentCreators() {
  Register<PlayerController>(EComponent::PlayerController);
  Register<Timer>(EComponent::Timer);
  Register<Stats>(EComponent::Stats);
  Register<Bullet>(EComponent::Bullet);
  Register<Flag>(EComponent::Flag);
}

}  // namespace GameLogic

// Registered with every program that holds the game logic.
VT_TYPE_MODULE(GameLogic, GameLogic::kGameLogicTypesOrder, &GameLogic::RegisterGameLogicTypes);
