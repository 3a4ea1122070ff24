/*
 * Holds one private flag, reached only through the two functions.
 */
#include "physics/EditorSwitch.h"

namespace Physics {

namespace {
bool g_bEditorOn = false;
}

bool IsEditorOn() { return g_bEditorOn; }
void SetEditorOn(bool on) { g_bEditorOn = on; }

}  // namespace Physics
