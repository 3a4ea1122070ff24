#pragma once
// Asks the game window ("Vantorel") on an X display to close, as a window
// manager's close button does. Kept apart: Xlib's macros clash with
// GoogleTest's names.
#include <string>
#include <vector>

bool RequestClose(const std::string& display);

// The whole screen of that X display, as RGB rows of width x height; empty
// when it cannot be read. (Kept here, away from the test files: the X
// headers' macros clash with GoogleTest's names.)
std::vector<unsigned char> ReadScreen(const std::string& display, int width, int height);
