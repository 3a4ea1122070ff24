// The game's own banks and the headless audio commands, end to end:
// the committed banks match their sources, hold every event the game plays,
// and `vtool` plays, mutes and unmutes them into SDL's disk driver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "compat/fmod/Studio.h"

namespace fs = std::filesystem;

namespace {

// Some tests below change the working directory before they run a tool, so this path must resolve
// the same way from any directory.
const fs::path kBin = fs::path(VANTOREL_BINARY_DIR) / "bin";

// Runs a shell command; returns its exit status.
int Shell(const std::string& command) {
  // std::system returns a wait status, not the exit code, so WEXITSTATUS is read only after
  // WIFEXITED confirms a normal exit. A shell ended by a signal gives -1, which matches none of
  // the statuses 0, 1 and 2 that the tests expect.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and characters such as $ literal in the shell. The path itself must
// not contain a single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Stream buffer iterators copy the raw bytes without skipping whitespace. A file that cannot be
// opened yields an empty vector rather than an error, so a missing committed bank shows up as a
// mismatch with any non-empty built one.
std::vector<char> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GameBanks, MatchTheirSources) {
  TestSupport::TempDir dir;
  const fs::path tool = fs::path(VANTOREL_SOURCE_DIR) / "tools/mkbank";
  // Builds into the temporary folder, so the committed banks stay untouched. ASSERT stops here on
  // failure, because the comparison below needs the tool's output.
  ASSERT_EQ(Shell(Quote(kBin / "mkbank") + " --manifest " + Quote(tool / "sounds.manifest") +
                " --synth " + Quote(tool / "sounds.synth") + " --out " + Quote(dir.Path()) +
                " > /dev/null"),
            0);
  const fs::path committed = TestSupport::GameDir() / "content/audio/SoundBanks";
  int files = 0;
  // Walks the freshly built files, not the committed ones: each built file must have an identical
  // committed twin under the same name.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    SCOPED_TRACE(entry.path().filename().string());
    // Compared inside EXPECT_TRUE so that a mismatch prints the rebuild hint instead of dumping
    // both byte vectors.
    EXPECT_TRUE(Bytes(entry.path()) == Bytes(committed / entry.path().filename()))
        << "rebuild with: cmake --build <build> --target sound_banks";
    ++files;
  }
  // Without this count, a tool that wrote nothing would pass the loop. Six fits the five banks and
  // the GUIDs.txt index that the next test reads.
  EXPECT_EQ(files, 6);
}

TEST(GameBanks, HoldEveryEventTheGamePlays) {
  const fs::path banks = TestSupport::GameDir() / "content/audio/SoundBanks";
  FMOD::Studio::System sys;
  ASSERT_EQ(FMOD::Studio::System::create(&sys), FMOD::FMOD_OK);
  ASSERT_EQ(sys.initialize(256, 0, FMOD::FMOD_INIT_MANUAL_MIX, nullptr), FMOD::FMOD_OK);
  // The handle dies with each pass, but the bank stays loaded in the system, which is what lets
  // getEvent and getBus find their paths below.
  for (const char* name : {"Master Bank", "Music", "SFX", "MenuSFX", "Master Bank.strings"}) {
    FMOD::Studio::Bank bank;
    EXPECT_EQ(sys.loadBankFile((banks / (std::string(name) + ".bank")).string().c_str(), 0, &bank),
              FMOD::FMOD_OK)
        << name;
  }
  const std::string index = TestSupport::ReadFile(banks / "GUIDs.txt");
  struct Expect {
    const char* name;
    bool looping;
  };
  for (const Expect& e : std::vector<Expect>{{"MenuTrackLoopV1", true},
                                             {"MenuTrackLoopV1 (2)", true},
                                             {"Shoot1", false},
                                             {"Reload", false},
                                             {"OutOfAmmo", false},
                                             {"CollectItem", false},
                                             {"Death", false},
                                             {"MenuBack", false},
                                             {"GameStart", false},
                                             {"GameEnd (2)", false},
                                             {"MenuMove", false},
                                             {"MenuSelect", false}}) {
    SCOPED_TRACE(e.name);
    const std::string path = std::string("event:/") + e.name;
    // The leading space and the trailing newline pin the whole path. Without the newline,
    // "event:/MenuTrackLoopV1" would also be found inside the entry for "event:/MenuTrackLoopV1
    // (2)".
    EXPECT_NE(index.find(" " + path + "\n"), std::string::npos);
    FMOD::Studio::EventDescription desc;
    ASSERT_EQ(sys.getEvent(path.c_str(), &desc), FMOD::FMOD_OK);
    bool oneshot = !e.looping;
    desc.isOneshot(&oneshot);
    EXPECT_EQ(oneshot, !e.looping);
  }
  for (const char* bus : {"bus:/Music", "bus:/SFX", "bus:/MenuSFX"}) {
    FMOD::Studio::Bus b;
    EXPECT_EQ(sys.getBus(bus, &b), FMOD::FMOD_OK) << bus;
  }
  // Lines must end in a bare newline; a carriage return before it would also defeat the path
  // search above.
  EXPECT_EQ(index.find('\r'), std::string::npos);
  EXPECT_EQ(index.find("strings"), std::string::npos);
  sys.release();
}

TEST(AudioTool, MissingIndexEndsWithStatusOne) {
  TestSupport::TempDir dir;
  // The tool runs from an empty folder, so it finds no index there. The redirected out.txt and
  // err.txt land in that folder too. Declared after dir, cwd is destroyed before it.
  TestSupport::ScopedCwd cwd(dir.Path());
  const int status = Shell("SDL_AUDIODRIVER=dummy " + Quote(kBin / "vtool") +
                         " audio-play Shoot1 --seconds 0.1 > out.txt 2> err.txt");
  EXPECT_EQ(status, 1);
  // An exact comparison: stderr must hold this one line and nothing more.
  EXPECT_EQ(TestSupport::ReadFile(dir.Path() / "err.txt"), "GUIDs.txt file cannot be open!\n");
}

// A --seconds value that is no number of seconds is named on stderr and the
// command ends with status 2 before any sound is made.
TEST(AudioTool, ASecondsValueThatIsNoNumberIsSaid) {
  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  // The rows cover plain text, a number with a trailing letter, nan, inf and a negative value,
  // across both commands. The args are pasted unquoted so that the shell splits them; the inner
  // quotes keep 'Audio PauseAll' as one argument.
  const struct {
    const char* args;
    const char* says;
  } rows[] = {
      {"audio-play Shoot1 --seconds abc", "vtool audio-play: --seconds \"abc\" is not a number of seconds"},
      {"audio-play Shoot1 --seconds 2x", "vtool audio-play: --seconds \"2x\" is not a number of seconds"},
      {"audio-play Shoot1 --seconds nan", "vtool audio-play: --seconds \"nan\" is not a number of seconds"},
      {"audio-play Shoot1 --seconds -1", "vtool audio-play: --seconds \"-1\" is not a number of seconds"},
      {"audio-text --seconds abc 'Audio PauseAll'", "vtool audio-text: --seconds \"abc\" is not a number of seconds"},
      {"audio-text --seconds inf 'Audio PauseAll'", "vtool audio-text: --seconds \"inf\" is not a number of seconds"},
  };
  const fs::path err = dir.Path() / "err.txt";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const int status =
        Shell("SDL_AUDIODRIVER=dummy " + Quote(kBin / "vtool") + " " + row.args + " > /dev/null 2> " + Quote(err));
    EXPECT_EQ(status, 2);
    const std::string text = TestSupport::ReadFile(err);
    // rfind with position 0 can match only at the start, so this is a prefix test; the tool may
    // print more after the message.
    EXPECT_EQ(text.rfind(row.says, 0), 0u) << text;
  }
}

TEST(AudioTool, WithoutASoundDeviceTheGameSaysSoOnceInItsOwnWords) {
  // ALSA asked for a card no machine has, and a driver SDL does not know:
  // the sound library's own lines stay off the terminal, ours says why.
  const char* const outputs[] = {"SDL_AUDIODRIVER=alsa AUDIODEV=hw:99,0", "SDL_AUDIODRIVER=nosuchdriver"};
  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    const fs::path err = dir.Path() / "err.txt";
    const int status = Shell(std::string(output) + " " + Quote(kBin / "vtool") +
                             " audio-play Shoot1 --seconds 0.2 > /dev/null 2> " + Quote(err));
    // A missing device is not a failure: the command still finishes with status 0.
    EXPECT_EQ(status, 0);
    const std::string text = TestSupport::ReadFile(err);
    // The reason between the brackets depends on the driver, so only the fixed text on either side
    // is compared.
    const std::string opening = "No sound device (", closing = "): the game runs silent\n";
    EXPECT_EQ(text.rfind(opening, 0), 0u) << text;
    // Ensures that the opening and closing do not overlap, and keeps the subtraction below from
    // wrapping around on a short text.
    ASSERT_GE(text.size(), opening.size() + closing.size()) << text;
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

// Loudness of each tenth of a second of a disk-driver mix (stereo floats).
std::vector<double> Loudness(const fs::path& raw) {
  const std::vector<char> bytes = Bytes(raw);
  const size_t count = bytes.size() / sizeof(float);
  const float* samples = reinterpret_cast<const float*>(bytes.data());
  std::vector<double> out;
  // 4800 frames of two interleaved samples make a tenth of a second at 48000 frames per second. A
  // shorter remainder at the end is dropped.
  const size_t window = 4800 * 2;
  for (size_t at = 0; at + window <= count; at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    // Root mean square: a constant level of 0.25 gives 0.25, and only digital silence or something
    // very near it falls below the 1e-6 used later.
    out.push_back(std::sqrt(sum / window));
  }
  return out;
}

TEST(AudioTool, MuteAllSilencesTheMixAndUnmuteAllBringsItBack) {
  TestSupport::TempDir dir;
  const fs::path raw = dir.Path() / "mix.raw";
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  ASSERT_EQ(Shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(raw) + " " +
                Quote(kBin / "vtool") +
                " audio-text 'Audio PlaySound MenuTrackLoopV1 1' 'Audio MuteAll' "
                "'Audio UnmuteAll' --seconds 1 > /dev/null 2>&1"),
            0);
  // Loud, then silent for a while, then loud again. Windows that straddle
  // an edge are neither; timing moves the edges a little.
  std::vector<std::pair<char, int>> runs;
  for (double level : Loudness(raw)) {
    const char kind = level >= 0.01 ? 'L' : level < 1e-6 ? 'S' : '-';
    // Skipping an in-between window does not end a run: L L - L counts as one run of three.
    if (kind == '-') continue;
    if (runs.empty() || runs.back().first != kind) runs.push_back({kind, 0});
    ++runs.back().second;
  }
  if (!runs.empty() && runs.front().first == 'S') runs.erase(runs.begin());  // start-up
  std::string pattern;
  // Runs under five windows, half a second, are ignored. Lengths L10 S9 L10 S2 give "LSL", while a
  // silence of only three windows would leave "LL" and fail.
  for (const auto& [kind, length] : runs)
    if (length >= 5) pattern += kind;
  // Only the first three runs matter, so a silent tail after the sound comes back is accepted.
  EXPECT_EQ(pattern.substr(0, 3), "LSL");
}

}  // namespace
