#include "gamelogic/components/PlayerController.h"

#include <string>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/types/object/Object.h"
#include "gamelogic/components/Stats.h"
#include "scripting/LuaApi.h"

namespace GameLogic {

void PlayerController::PushToLua(lua_State* L) {
  luabridge::Stack<Core::GameComponent*>::push(L, this);
}

void PlayerController::Update(float, BulletSpawner&) {}

void PlayerController::OnCollisionEnter(const Core::CollisionEnterMessage&) {}

void PlayerController::UpdatePlayerStats() {
  Core::GameObject* owner = GetOwner();
  if (!owner || !g_pEngine) return;
  const Stats* stats = dynamic_cast<const Stats*>(owner->GetComponentByName("Stats"));
  if (!stats) return;
  const int heatTenths = static_cast<int>(m_fHeat * 10.0f);  // truncated toward zero
  Core::MessageUI text("JSMethod updatePlayerStats " + std::to_string(m_nGamePadID + 1) + " " +
                       std::to_string(stats->m_health) + " " + std::to_string(stats->m_nScore) +
                       " " + std::to_string(heatTenths));
  g_pEngine->Broadcast(&text);
}

}  // namespace GameLogic
