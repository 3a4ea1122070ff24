#pragma once
// The physics rows of the reflected types (DynamicState through DragEffect).
namespace Physics {

// Their place in the registration order.
constexpr int kPhysicsTypesOrder = 29;
void RegisterPhysicsTypes();

}  // namespace Physics
