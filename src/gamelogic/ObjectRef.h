#pragma once
// The game logic keeps objects across frames (the bullets' shooter and
// target, the record of where bullets stuck) as Core::ObjectRef, and
// resolves them with Resolve: an object dead but not yet swept, or in a
// space queued for removal, still answers.
#include "Core/types/space/ObjectRef.h"

namespace GameLogic {

using ObjectRef = Core::ObjectRef;

}  // namespace GameLogic
