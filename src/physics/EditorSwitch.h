#pragma once
// Whether the in-game editor is switched on. Physics does not step while it
// is on. The editor flips this process-wide switch when it turns itself on
// or off; it is off until then (and always in game mode).
namespace Physics {

bool IsEditorOn();
void SetEditorOn(bool on);

}  // namespace Physics
