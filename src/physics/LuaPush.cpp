// How the body and the box and capsule colliders reach scripts. They live in
// pools that move them, so scripts get the engine's component reference (the
// space and the handle, resolved on every access), never a raw address.
#include "Core/engine/ScriptBridge.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace Physics {

void RigidBody::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }
void BoxCollider::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }
void CapsuleCollider::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

}  // namespace Physics
