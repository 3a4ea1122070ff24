/*
 * Turns the text of a pad script into the bytes of a recording in two steps. Parse checks each
 * line, stops at the first wrong one and leaves the good script sorted by time; Compose then
 * groups the lines by frame and writes a record where a pad's state changes. Compose relies on
 * Parse's checks: it uses a line's pad as an array index without testing it, so a script built
 * another way must keep pads within 0-3.
 */
#include "main/PadScript.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/InputRecording.h"

namespace PadScript {

namespace {

constexpr int kPads = 4;

struct ButtonName {
  const char* name;
  uint16_t mask;
};
// Names are in lower case because ButtonMask lowers its input before an exact comparison.
const ButtonName kButtons[] = {
    {"up", XINPUT_GAMEPAD_DPAD_UP},       {"down", XINPUT_GAMEPAD_DPAD_DOWN},
    {"left", XINPUT_GAMEPAD_DPAD_LEFT},   {"right", XINPUT_GAMEPAD_DPAD_RIGHT},
    {"start", XINPUT_GAMEPAD_START},      {"back", XINPUT_GAMEPAD_BACK},
    {"ls", XINPUT_GAMEPAD_LEFT_THUMB},    {"rs", XINPUT_GAMEPAD_RIGHT_THUMB},
    {"lb", XINPUT_GAMEPAD_LEFT_SHOULDER}, {"rb", XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {"a", XINPUT_GAMEPAD_A},              {"b", XINPUT_GAMEPAD_B},
    {"x", XINPUT_GAMEPAD_X},              {"y", XINPUT_GAMEPAD_Y},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ParseButtons(const std::string& word, uint16_t& mask) {
  mask = 0;
  if (word == "-") return true;
  size_t start = 0;
  // The test is <= so that an empty last part is still looked at: "A+" reads "A", then "" at
  // position 2, which names no button and is refused. "A+Back" reads both names and ends with
  // start at 7.
  while (start <= word.size()) {
    const size_t end = std::min(word.find('+', start), word.size());
    uint16_t bit = 0;
    if (!ButtonMask(word.substr(start, end - start), bit)) return false;
    mask |= bit;
    start = end + 1;
  }
  return true;
}

bool ParseNumber(const std::string& word, double& value) {
  std::istringstream in(word);
  in >> value;
  // The whole word must be a number: "0.5x" leaves the x unread and is refused, and so are
  // infinities.
  return in && in.peek() == std::char_traits<char>::eof() && std::isfinite(value);
}

bool ParseStick(const std::string& word, int16_t& axis) {
  double v = 0.0;
  if (!ParseNumber(word, v) || v < -1.0 || v > 1.0) return false;
  // Both ends scale by 32767, so -1 gives -32767, and 0.2 gives 6553.4, rounded to 6553.
  const long raw = std::lround(v * 32767.0);
  axis = static_cast<int16_t>(std::clamp(raw, -32768L, 32767L));
  return true;
}

// Returns false so that a check can set the error and leave Parse in one statement.
bool Fail(std::string& error, int line, const std::string& what) {
  error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

bool ButtonMask(const std::string& name, uint16_t& mask) {
  const std::string lower = Lower(name);
  for (const ButtonName& b : kButtons)
    if (lower == b.name) {
      mask = b.mask;
      return true;
    }
  return false;
}

bool Parse(std::istream& in, Script& script, std::string& error) {
  // Emptied first, but after a failure it can hold the lines read before the wrong one, so use it
  // only when Parse returns true.
  script = Script();
  bool haveLevel = false;
  std::string text;
  // Blank and comment lines are counted too, so the number in an error matches the line in the
  // script's text.
  for (int number = 1; std::getline(in, text); ++number) {
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "level") {
      double level = 0.0;
      if (haveLevel) return Fail(error, number, "a second level line");
      if (w.size() != 2 || !ParseNumber(w[1], level) || level != std::floor(level) ||
          !Input::IsRecordableLevel(static_cast<int32_t>(level)))
        return Fail(error, number, "the level must be 0-6 or 8");
      script.level = static_cast<int>(level);
      haveLevel = true;
      continue;
    }
    if (!haveLevel) return Fail(error, number, "the script starts with \"level N\"");
    if (w.size() != 8) return Fail(error, number, "expected T PAD BUTTONS LX LY RX RY RT");
    // The state starts at zero, and the left trigger, which has no column, stays there.
    Line line;
    line.lineNumber = number;
    double pad = 0.0, trigger = 0.0;
    if (!ParseNumber(w[0], line.time) || line.time < 0.0) return Fail(error, number, "bad time " + w[0]);
    if (!ParseNumber(w[1], pad) || pad != std::floor(pad) || pad < 0 || pad >= kPads)
      return Fail(error, number, "the pad must be 0-3");
    line.pad = static_cast<int>(pad);
    if (!ParseButtons(w[2], line.state.wButtons)) return Fail(error, number, "unknown button in " + w[2]);
    if (!ParseStick(w[3], line.state.sThumbLX) || !ParseStick(w[4], line.state.sThumbLY) ||
        !ParseStick(w[5], line.state.sThumbRX) || !ParseStick(w[6], line.state.sThumbRY))
      return Fail(error, number, "sticks go from -1 to 1");
    if (!ParseNumber(w[7], trigger) || trigger != std::floor(trigger) || trigger < 0 || trigger > 255)
      return Fail(error, number, "the trigger must be 0-255");
    line.state.bRightTrigger = static_cast<uint8_t>(trigger);
    script.lines.push_back(line);
  }
  if (!haveLevel) return Fail(error, 0, "no \"level N\" line");
  // In time order; lines of one time keep the script's order.
  std::stable_sort(script.lines.begin(), script.lines.end(),
                   [](const Line& a, const Line& b) { return a.time < b.time; });
  return true;
}

std::vector<unsigned char> Compose(const Script& script) {
  // The state each pad is in from each frame on (a later line of the same
  // frame wins).
  std::map<long, std::map<int, XINPUT_GAMEPAD>> frames;
  // Parse's time order decides which line wins: 0.500 and 0.505 both round to frame 30, and the
  // state of 0.505 replaces the other.
  for (const Line& line : script.lines) frames[std::lround(line.time * 60.0)][line.pad] = line.state;

  std::vector<unsigned char> bytes(Input::kRecordingHeaderBytes);
  Input::EncodeLevel(script.level, bytes.data());
  // Without this flag a pad whose first line is all zeros would equal the initial state and get no
  // record, and so would never connect.
  bool known[kPads] = {false, false, false, false};
  XINPUT_GAMEPAD current[kPads] = {};
  uint32_t packets[kPads] = {0, 0, 0, 0};
  long lastFrame = 0;
  for (const auto& frame : frames) {
    bool first = true;
    for (const auto& entry : frame.second) {
      const int pad = entry.first;
      const XINPUT_GAMEPAD& state = entry.second;
      // A frame in which nothing changed leaves lastFrame alone, so its time goes into the delay
      // of the next record written.
      if (known[pad] && std::memcmp(&current[pad], &state, sizeof state) == 0) continue;
      known[pad] = true;
      current[pad] = state;
      Input::InputRecord record;
      // Playback adds one frame's time per frame, starting from 0 after
      // each record it applies: the same sum reaches the delay exactly in
      // the frame it names.
      if (first) {
        // Added frame by frame because a single float product could round differently from
        // playback's sum. Changes at frames 0 and 30 give no additions, then 30.
        for (long f = lastFrame; f < frame.first; ++f) record.delay += kFrameDt;
        lastFrame = frame.first;
        // Further pads of this frame add no delay, which keeps them in the same frame.
        first = false;
      }
      record.pad = pad;
      // Each pad counts its own packets, starting from 1.
      record.state.dwPacketNumber = ++packets[pad];
      record.state.Gamepad = state;
      unsigned char out[Input::kRecordBytes];
      Input::EncodeRecord(record, out);
      bytes.insert(bytes.end(), out, out + sizeof out);
    }
  }
  return bytes;
}

}  // namespace PadScript
