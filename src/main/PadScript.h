#pragma once
// Pad scripts: a readable description of what four pads do, turned into a
// gamepad recording (".input") that playback replays frame for frame at
// 60 frames a second. Used to script matches for tools, tests and the
// README's pictures.
//
//   # comments run to the end of the line
//   level 1
//   # T     PAD  BUTTONS  LX    LY   RX   RY   RT
//   0       0    -        0     0    0    0    0
//   0.5     0    A+Back   0.2   -1   0    0    255
//
// "level N" names the level the recording starts in (0 the main menu, 1-6
// the arenas, 8 none) and comes first. Each further line says: from T
// seconds on, pad PAD (0-3) is in this state: buttons as names joined by
// "+" ("-" for none: A B X Y Start Back LB RB LS RS Up Down Left Right, the
// last four the D-pad), sticks from -1 to 1, the right trigger 0-255. Lines
// may come in any order (by pad, say); of two lines for one pad in one frame
// the later one counts. A pad is connected from its first line on.
//
// The recording holds a record for every frame in which a pad's state
// changes, as the game's own recorder writes them, with the delays a
// recording made at exactly 60 frames a second would hold, so the state of
// a line at T reaches its pad in frame round(T x 60) after playback starts
// (frame 0). A button pressed by a line reads as just pressed in that frame
// only, as on a live pad.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "compat/xinput/XInput.h"
#include "platform/GameLinks.h"

namespace PadScript {

struct Line {
  double time = 0.0;
  int pad = 0;
  XINPUT_GAMEPAD state{};
  int lineNumber = 0;
};

struct Script {
  int level = Platform::kNoLevel;
  std::vector<Line> lines;
};

// The frame length the delays are counted in.
constexpr float kFrameDt = 1.0f / 60.0f;

// Reads a script; false with "line N: what is wrong" in error.
bool Parse(std::istream& in, Script& script, std::string& error);
// The button mask of a name ("A", "Up", ...), or false.
bool ButtonMask(const std::string& name, uint16_t& mask);
// The ".input" bytes of the script.
std::vector<unsigned char> Compose(const Script& script);

}  // namespace PadScript
