// mkbank: builds the game's sound banks and their "GUIDs.txt" index from a
// text manifest and 16-bit PCM WAV files (or sounds synthesised from a
// recipe).
//
//   mkbank --manifest FILE --out DIR [--synth RECIPE] [--wavs DIR]
//
// Manifest lines ('#' starts a comment):
//   bank <Name>                                   following lines go into <Name>.bank
//   bus <path> [parent]                           e.g. "bus bus:/Music bus:/"
//   event "<path>" <bus> loop|oneshot <wav> [volume]
// Sounds named by an event are taken from the synthesised set (by file
// name without ".wav") or read from the --wavs folder; all are resampled
// to 48 kHz. "Master Bank.strings.bank" lists every path.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Synth.h"
#include "Wav.h"
#include "compat/fmod/BankFormat.h"

namespace fs = std::filesystem;
using FMOD::BankFormat::BankInfo;

namespace {

// One bank as it is being collected. The events in `info` refer to `pcm` by byte offset, so
// samples may only be appended to it.
struct BankDef {
  std::string name;
  BankInfo info;
  std::vector<uint8_t> pcm;
};

// A stable identifier from the path: two 64-bit FNV-1a hashes.
std::string Guid(const std::string& path) {
  // The two runs differ only in their starting value, which gives 128 bits from one simple hash.
  // The same path yields the same identifier in every build.
  auto fnv = [&](uint64_t h) {
    // Reading the path as unsigned char keeps bytes above 127 from being sign-extended into the
    // hash.
    for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  const uint64_t a = fnv(14695981039346656037ull), b = fnv(0x9e3779b97f4a7c15ull);
  // The text takes 36 characters, 32 hex digits and 4 hyphens, plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(a >> 32),
                unsigned(a >> 16) & 0xFFFF, unsigned(a) & 0xFFFF, unsigned(b >> 48) & 0xFFFF,
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return "{" + std::string(text) + "}";
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

std::string Option(int argc, char** argv, const std::string& flag) {
  // The first match wins. A flag in last place has no value after it and counts as not given.
  for (int i = 1; i + 1 < argc; ++i)
    if (flag == argv[i]) return argv[i + 1];
  return "";
}

int Usage() {
  std::fprintf(stderr, "usage: mkbank --manifest FILE --out DIR [--synth RECIPE] [--wavs DIR]\n");
  // Wrong usage exits with 2, while failures during the work exit with 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string manifestPath = Option(argc, argv, "--manifest");
  const std::string outDir = Option(argc, argv, "--out");
  const std::string recipe = Option(argc, argv, "--synth");
  const std::string wavDir = Option(argc, argv, "--wavs");
  if (manifestPath.empty() || outDir.empty()) return Usage();

  std::map<std::string, mkbank::Wav> synthesised;
  std::string error;
  if (!recipe.empty()) {
    if (!mkbank::Synthesize(recipe, &synthesised, &error)) {
      std::fprintf(stderr, "mkbank: %s\n", error.c_str());
      return 1;
    }
    // With a recipe, the WAV folder is also an output: the synthesised sounds are stored there
    // under their recipe names.
    if (!wavDir.empty()) {
      fs::create_directories(wavDir);
      for (const auto& [name, wav] : synthesised) mkbank::WriteWav((fs::path(wavDir) / (name + ".wav")).string(), wav);
    }
  }

  std::ifstream in(manifestPath);
  if (!in) {
    std::fprintf(stderr, "mkbank: cannot open %s\n", manifestPath.c_str());
    return 1;
  }
  std::vector<BankDef> banks;
  std::vector<std::string> busPaths, eventPaths;
  std::string line;
  int lineNo = 0;
  // Reports the most recently read manifest line and returns the exit code, so that main can
  // return the call directly.
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "mkbank: %s:%d: %s\n", manifestPath.c_str(), lineNo, why.c_str());
    return 1;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string op;
    // Only a '#' that begins the first word makes a line a comment; later in a line it is ordinary
    // text.
    if (!(words >> op) || op[0] == '#') continue;
    if (op == "bank") {
      std::string name;
      // Takes the rest of the line, because bank names such as "Master Bank" contain spaces.
      std::getline(words >> std::ws, name);
      if (name.empty()) return fail("bank without a name");
      banks.push_back({name, {}, {}});
      continue;
    }
    if (banks.empty()) return fail("line before any bank");
    // Fetched again for each line, since adding a bank may move the vector's elements and leave an
    // older reference dangling.
    BankDef& bank = banks.back();
    if (op == "bus") {
      FMOD::BankFormat::BusInfo bus;
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix.
      if (!(words >> bus.path) || bus.path.rfind("bus:/", 0) != 0) return fail("bad bus line");
      // The parent is optional, and its absence is not an error.
      words >> bus.parent;
      bank.info.buses.push_back(bus);
      busPaths.push_back(bus.path);
    } else if (op == "event") {
      FMOD::BankFormat::EventInfo ev;
      std::string mode, wavName;
      // std::quoted lets event paths contain spaces.
      if (!(words >> std::quoted(ev.path) >> ev.bus >> mode >> wavName) ||
          ev.path.rfind("event:/", 0) != 0 || (mode != "loop" && mode != "oneshot"))
        return fail("expected: event \"event:/...\" BUS loop|oneshot WAV [VOLUME]");
      // The default is set after the attempt, because a failed number read can itself store 0 and
      // would mute the event.
      if (!(words >> ev.volume)) ev.volume = 1.0f;
      ev.looping = mode == "loop";
      mkbank::Wav wav;
      // "step.wav" is looked up as "step". A synthesised sound takes precedence over a file of the
      // same name.
      const std::string stem = fs::path(wavName).stem().string();
      if (synthesised.count(stem)) {
        wav = synthesised[stem];
      } else if (!mkbank::ReadWav((fs::path(wavDir) / wavName).string(), &wav, &error)) {
        return fail(wavName + ": " + error);
      }
      // Must come before the fields below are filled in, as they describe the samples actually
      // stored. Sounds already at 48 kHz pass through unchanged.
      wav = mkbank::Resample(wav, 48000);
      ev.sampleRate = wav.rate;
      ev.channels = wav.channels;
      ev.frameCount = wav.Frames();
      ev.loopStart = 0;
      // Taken before the samples are appended, so it marks their start. One second of mono takes
      // 96000 bytes, and a following event would then begin at 96000. Events that share a sound
      // each store their own copy.
      ev.pcmOffset = uint32_t(bank.pcm.size());
      ev.pcmBytes = uint32_t(wav.samples.size() * 2);
      for (int16_t s : wav.samples) {
        // Samples are stored low byte first, whatever the machine's byte order.
        bank.pcm.push_back(uint8_t(uint16_t(s)));
        bank.pcm.push_back(uint8_t(uint16_t(s) >> 8));
      }
      bank.info.events.push_back(ev);
      eventPaths.push_back(ev.path);
    } else {
      return fail("unknown line " + op);
    }
  }
  // The emptiness test comes first because front() on an empty vector is undefined.
  if (banks.empty() || banks.front().name != "Master Bank")
    return fail("the first bank must be \"Master Bank\"");

  fs::create_directories(outDir);
  BankInfo strings;
  strings.stringsBank = true;
  // Banks, then buses, then events: the same order as in GUIDs.txt below.
  for (const auto& bank : banks) strings.strings.push_back("bank:/" + bank.name);
  strings.strings.insert(strings.strings.end(), busPaths.begin(), busPaths.end());
  strings.strings.insert(strings.strings.end(), eventPaths.begin(), eventPaths.end());

  auto write = [&](const std::string& name, const BankInfo& info, const std::vector<uint8_t>& pcm) {
    const std::vector<uint8_t> bytes = FMOD::BankFormat::WriteBank(info, pcm);
    FMOD::BankFormat::BankInfo check;
    // The finished bytes are parsed back before they reach the disk, so a bank that the reader
    // rejects is never written.
    if (!FMOD::BankFormat::ParseBank(bytes.data(), bytes.size(), &check, &error)) {
      std::fprintf(stderr, "mkbank: %s came out unreadable: %s\n", name.c_str(), error.c_str());
      return false;
    }
    return WriteBytes(fs::path(outDir) / name, bytes);
  };
  // Stops at the first failure; banks written before it stay in the folder.
  for (const auto& bank : banks)
    if (!write(bank.name + ".bank", bank.info, bank.pcm)) return 1;
  // This bank carries only paths, so its sample data is empty.
  if (!write("Master Bank.strings.bank", strings, {})) return 1;

  // The index: banks in load order, then buses, then events. The strings
  // bank is not listed (the game always loads it last by itself).
  std::ofstream index(fs::path(outDir) / "GUIDs.txt", std::ios::binary);
  // The hashed text is exactly the path printed beside it, prefix included, so an identifier can
  // be recomputed from its line.
  for (const auto& bank : banks) index << Guid("bank:/" + bank.name) << " bank:/" << bank.name << "\n";
  for (const auto& p : busPaths) index << Guid(p) << " " << p << "\n";
  for (const auto& p : eventPaths) index << Guid(p) << " " << p << "\n";
  if (!index) {
    std::fprintf(stderr, "mkbank: cannot write GUIDs.txt\n");
    return 1;
  }
  // The extra one is the strings bank, which is not in `banks`.
  std::printf("mkbank: %zu banks, %zu events written to %s\n", banks.size() + 1, eventPaths.size(),
              outDir.c_str());
  return 0;
}
