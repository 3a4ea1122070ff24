// Audio commands: run the audio system without a window. Run them in the
// game folder. With SDL_AUDIODRIVER=disk the mix lands in a file
// (SDL_DISKAUDIOFILE, by default "sdlaudio.raw": 48 kHz stereo floats).
//
//   vtool audio-play EVENT [--seconds S]
//   vtool audio-text [--seconds S] TEXT...   each text, then S seconds
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "Command.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"

namespace {

// Runs the system's frames at 60 per second for the given time.
void RunFor(Audio::AudioManager& audio, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto frame = std::chrono::microseconds(16667);
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
  auto next = Clock::now();
  while (Clock::now() < end) {
    audio.Update(1.0f / 60.0f);
    next += frame;
    std::this_thread::sleep_until(next);
  }
}

// The value of --seconds (fallback when absent): a finite number, 0 or
// more. Anything else is said on stderr, naming the command, and false is
// returned.
bool SecondsOption(const vtool::Args& args, const char* command, const char* fallback, double& seconds) {
  const std::string text = vtool::Option(args, "--seconds", fallback);
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  if (!text.empty() && end && *end == '\0' && std::isfinite(seconds) && seconds >= 0.0) return true;
  std::fprintf(stderr, "vtool %s: --seconds \"%s\" is not a number of seconds (0 or more)\n", command,
               text.c_str());
  return false;
}

// Starts the system; false (after the message) when the index is missing.
bool Start(Audio::AudioManager& audio) {
  try {
    audio.PostInit();
  } catch (const std::invalid_argument& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  return true;
}

void PrintState(Audio::AudioManager& audio, const std::string& after) {
  bool paused = false, musicMuted = false;
  float volume = 0;
  audio.GetMasterGroup().getPaused(&paused);
  audio.GetMasterGroup().getVolume(&volume);
  audio.GetMusicBus().getMute(&musicMuted);
  std::printf("\n%s: master volume %.2f%s%s, %zu numbered sounds\n", after.c_str(), volume,
              paused ? ", paused" : "", musicMuted ? ", music muted" : "",
              audio.GetSounds().size());
  std::fflush(stdout);
}

int AudioPlay(const vtool::Args& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: vtool audio-play EVENT [--seconds S]\n");
    return 2;
  }
  double seconds = 0.0;
  if (!SecondsOption(args, "audio-play", "3", seconds)) return 2;
  Audio::AudioManager audio;
  if (!Start(audio)) return 1;
  Audio::SoundInstance record;
  audio.PlayEvent(args[0], record);
  RunFor(audio, seconds);
  PrintState(audio, "played " + args[0]);
  audio.Shutdown();
  return 0;
}

int AudioText(const vtool::Args& args) {
  double seconds = 0.0;
  if (!SecondsOption(args, "audio-text", "1", seconds)) return 2;
  std::vector<std::string> texts;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds") {
      ++i;
      continue;
    }
    texts.push_back(args[i]);
  }
  if (texts.empty()) {
    std::fprintf(stderr, "usage: vtool audio-text [--seconds S] TEXT...\n");
    return 2;
  }
  Audio::AudioManager audio;
  if (!Start(audio)) return 1;
  for (const std::string& text : texts) {
    Core::MessageUI message(text);
    audio.ReceiveMessage(&message);
    RunFor(audio, seconds);
    PrintState(audio, "after \"" + text + "\"");
  }
  audio.Shutdown();
  return 0;
}

vtool::Register play{"audio-play", "audio-play EVENT [--seconds S]   play an event headless",
                     AudioPlay};
vtool::Register text{"audio-text",
                     "audio-text [--seconds S] TEXT...   send \"Audio ...\" texts, S seconds each",
                     AudioText};

}  // namespace
