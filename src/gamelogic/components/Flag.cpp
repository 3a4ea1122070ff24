#include "gamelogic/components/Flag.h"

namespace GameLogic {

void Flag::Update(float) {}

}  // namespace GameLogic
