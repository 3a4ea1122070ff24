#include "gamelogic/GameLogicManager.h"

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/ComponentWalk.h"
#include "graphics/GraphicsTypes.h"
#include "scripting/LuaComponent.h"

GameLogic::GameLogicManager* g_pGameLogicManager = nullptr;

namespace GameLogic {

GameLogicManager::GameLogicManager() { g_pGameLogicManager = this; }

GameLogicManager::~GameLogicManager() {
  if (g_pGameLogicManager == this) g_pGameLogicManager = nullptr;
}

void GameLogicManager::Initialize() {
  if (!g_pFactory) return;
  Core::RegisterTransformCreator(*g_pFactory);
  RegisterPaintableCreator(*g_pFactory);
  RegisterParticleSystemCreator(*g_pFactory);
  RegisterRenderableCreator(*g_pFactory);
  static Core::ComponentCreatorType<Lua::LuaProxy> proxy(static_cast<int>(EComponent::LuaProxy));
  // Proxies have no type record: they are never written as blocks.
  g_pFactory->RegisterComponentType(&proxy, nullptr);
}

void GameLogicManager::Update(float dt) {
  if (!g_pEngine) return;
  WalkScope scope;
  // Hooks may create spaces (not ready before the next frame) and queue
  // them for removal (removed after the frame): index, don't iterate.
  std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
  for (size_t i = 0; i < spaces.size(); ++i) {
    GameSpace* space = spaces[i];
    if (!space->Ready()) continue;
    if (!space->Paused()) space->GetHooks().Trigger("LogicUpdate", dt);
    spaces[i]->GetHooks().Trigger("FrameUpdate", dt);
  }
  for (size_t i = 0; i < spaces.size(); ++i)
    if (spaces[i]->Ready()) spaces[i]->DestroyDeadObjects();
}

}  // namespace GameLogic
