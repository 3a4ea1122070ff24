#pragma once
// Asks the game window ("Vantorel") on an X display to close, as a window
// manager's close button does. Kept apart: Xlib's macros clash with
// GoogleTest's names.
#include <string>

bool RequestClose(const std::string& display);
