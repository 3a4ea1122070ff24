#pragma once
// The game's answer to SIGTERM and SIGINT when it cannot hear them. SDL
// turns both into a quit request that the pump hands to the first window,
// but only a running pump hears it: a script that never returns (at
// start-up or in a frame) keeps the game deaf. The watch stands behind SDL's
// handler: a signal the pump has not heard within kQuitSignalGraceMs ends
// the process through quick_exit, whose handlers end the browser and
// remove its profile, with the status of an ordinary quit by signal.
// The rule: install after SDL has installed its own handlers (it installs
// them only over the default action), and tell the watch every quit
// request the pump hands out.

namespace win32sdl {

// How long a quit signal may go unheard before the process is ended.
inline constexpr int kQuitSignalGraceMs = 2000;
// The status the process ends with then: that of the window's quit path.
inline constexpr int kUnheardQuitStatus = 255;

// Puts the watch behind the handlers SDL holds for SIGTERM and SIGINT;
// later calls do nothing.
void WatchQuitSignals();
// The pump handed out a quit request: the game heard the signal.
void QuitRequestHeard();

}  // namespace win32sdl
