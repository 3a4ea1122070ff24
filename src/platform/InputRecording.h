#pragma once
// Gamepad recording and playback. '6' (top row) starts and ends a
// recording of the four pads' changes into content/Input/; '7' starts and
// ends playback of a recording chosen at random, which switches to the
// recording's level (as the menus would: the HUD over an arena, the main
// menu's page for the main menu) and feeds the stored states to the pads at
// the recorded pace, then chains to another recording. The per-frame step is
// InputHandler::UpdateRecording, which also polls the pads.
//
// A recording is written to a temporary file and renamed to its final name
// only when it ends, never over another file: a recording is saved whole or
// not at all (one in which no pad changed is not saved), and earlier ones
// are never touched. What is written reaches the temporary at least once a
// second; the temporary of a run that was killed is kept, up to its last
// whole record, under a name ending in "_partial.input" by the next start
// or recording (or removed when it holds no record). The ".input" format
// is described byte by byte at the top of InputRecording.cpp.
//
// During playback every pad steps each frame as a poll does before the
// frame's records change it, so a recording replays what the pads did. A
// replay over in its first frame (all it holds happens at once) and a
// recording without records do not make playback start a recording again
// in every frame: the first holds its pad states, the second is skipped.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "compat/xinput/XInput.h"

namespace Input {

// One stored pad state: seconds since the previous record, the pad, the
// state.
struct InputRecord {
  float delay = 0.0f;
  int32_t pad = 0;
  XINPUT_STATE state{};
};

constexpr size_t kRecordingHeaderBytes = 4;
constexpr size_t kRecordBytes = 24;
// Records applied in one frame at most; the rest follow in the next frames.
constexpr int kMaxRecordsPerFrame = 64;
// Recordings a choice is made among (the first ones by name).
constexpr size_t kMaxRecordingCandidates = 256;
// Relative to the working folder.
extern const char* const kRecordingFolder;  // "content/Input/"

void EncodeRecord(const InputRecord& record, unsigned char out[kRecordBytes]);
InputRecord DecodeRecord(const unsigned char in[kRecordBytes]);
void EncodeLevel(int32_t level, unsigned char out[kRecordingHeaderBytes]);
int32_t DecodeLevel(const unsigned char in[kRecordingHeaderBytes]);
// The level ids a recording may name: 0 (main menu), 1-6, 8 (none).
bool IsRecordableLevel(int32_t level);
// A delay as playback uses it: not a finite number >= 0 counts as 0.
float PlaybackDelay(float stored);

namespace Recording {

bool IsRecording();
bool IsPlaying();
// The recordings playback chooses among: regular files (links followed)
// whose names end in ".input" in any case, sorted by name, the first 256.
std::vector<std::string> ListCandidates();

// Seams for tests and tools. Null restores the default: local time from
// the system clock; the game's random sequence (Base/math/Random.h) % count.
void SetLocalTime(std::function<std::tm()> localTime);
void SetChooser(std::function<int(int count)> chooser);

// Told about playback and recording as they happen (vtool's --playback,
// --pads and --record). Any may be empty.
struct Listener {
  std::function<void(const std::string& file, int level)> playbackStarted;
  std::function<void(const InputRecord& record)> recordApplied;
  std::function<void(const std::string& path)> recordingSaved;
};
void SetListener(Listener listener);

// Plays exactly this recording (a path anywhere; the level it names is
// read into `level` but not loaded) from the next frame on, at the pace of
// any playback. At its end the pads keep their last states and playback
// stays on, instead of going on to another recording: a scripted match
// for tools and tests. False, with the reason, when it cannot be read.
bool PlayFile(const std::string& path, int32_t& level, std::string& why);

// Ends an open recording (saved) and playback, and forgets the reports
// made, as at a fresh start.
void Reset();

// Keeps what the recordings of runs that ended without saving them hold
// (see above) and removes their temporaries; recordings still being
// written by a running game are left alone. Run at start and before each
// recording.
void RecoverUnfinished();

}  // namespace Recording

}  // namespace Input
