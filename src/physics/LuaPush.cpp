// How the body and the box and capsule colliders reach scripts. They live in
// pools that move them, so scripts get the engine's component reference (the
// space and the handle, resolved on every access), never a raw address.
#include "physics/Colliders.h"
#include "physics/RigidBody.h"
#include "scripting/LuaApi.h"

namespace Physics {

namespace {

void Push(lua_State* L, Core::GameComponent* component) {
  luabridge::Stack<Core::GameComponent*>::push(L, component);
}

}  // namespace

void RigidBody::PushToLua(lua_State* L) { Push(L, this); }
void BoxCollider::PushToLua(lua_State* L) { Push(L, this); }
void CapsuleCollider::PushToLua(lua_State* L) { Push(L, this); }

}  // namespace Physics
