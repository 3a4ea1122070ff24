/*
 * Turns a line-based text recipe into 16-bit mono sounds. A "sound" line opens a silent buffer of
 * fixed length, and the "tone", "noise" and "notes" lines after it add their layers to that
 * buffer, so order in the recipe matters. Layers are summed as doubles, and only when the whole
 * recipe has parsed are the sounds levelled, converted and handed to the caller. Randomness comes
 * from generators seeded by layer position, which keeps the output repeatable.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace mkbank {

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A small fixed generator, so the same recipe always gives the same bytes.
struct Noise {
  uint32_t state;
  // A state of 0 would stay 0 forever under the shifts and XORs below, so a zero seed is replaced.
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Maps the state, 1 to 4294967295, onto a range from just above -1 up to 1.
    return double(state) / 4294967295.0 * 2.0 - 1.0;
  }
};

// `phase` counts cycles, and only its fraction matters. An unknown kind ends up as noise, so
// callers check the name with IsWave first; the two lists must be kept in step.
double Wave(const std::string& kind, double phase, Noise& noise) {
  const double p = phase - std::floor(phase);
  if (kind == "sine") return std::sin(2 * kPi * p);
  if (kind == "square") return p < 0.5 ? 1.0 : -1.0;
  if (kind == "saw") return 2 * p - 1;
  // Rises from -1 at p = 0 to 1 at p = 0.5, then falls back.
  if (kind == "triangle") return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
  return noise.Next();  // "noise"
}

bool IsWave(const std::string& kind) {
  return kind == "sine" || kind == "square" || kind == "saw" || kind == "triangle" ||
         kind == "noise";
}

// Attack rises linearly; then the level falls linearly to 0 over `decay`.
double Envelope(double t, double attack, double decay) {
  if (t < 0) return 0;
  // With an attack of 0 this branch is never taken, so there is no division by zero and the sound
  // starts at full level.
  if (t < attack) return t / attack;
  // The lower bound keeps a decay of 0 from dividing by zero. With attack 0.1 and decay 0.4, t =
  // 0.3 gives d = 0.5 and a level of 0.5.
  const double d = (t - attack) / std::max(decay, 1e-6);
  return d >= 1 ? 0 : 1 - d;
}

// "C4", "F#3", "Bb5" → frequency (A4 = 440 Hz); "-" (rest) → 0; else -1.
double NoteFrequency(const std::string& name) {
  if (name == "-") return 0;
  // Semitones above C, because octave numbers change at C and not at A.
  static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return -1;
  int semi = kSemis[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#') ++semi, ++at;
  else if (name[at] == 'b') --semi, ++at;
  // Exactly one octave digit must remain, which also rejects a name that ends after its
  // accidental, such as "C#".
  if (at + 1 != name.size() || name[at] < '0' || name[at] > '9') return -1;
  // C4 gives (4 + 1) * 12 + 0 = 60 and A4 gives 69, the reference pitch. Cb4 has semi = -1 and
  // correctly lands on 59, the B below.
  const int midi = (name[at] - '0' + 1) * 12 + semi;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

struct Sound {
  std::string name;
  std::vector<double> mix;
};

}  // namespace

bool Synthesize(const std::string& recipePath, std::map<std::string, Wav>* sounds,
                std::string* error) {
  std::ifstream in(recipePath);
  if (!in) {
    *error = recipePath + ": cannot open";
    return false;
  }
  std::vector<Sound> list;
  std::string line;
  int lineNo = 0;
  uint32_t seed = 1;
  auto fail = [&](const std::string& why) {
    *error = recipePath + ":" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string op;
    if (!(words >> op) || op[0] == '#') continue;
    if (op == "sound") {
      Sound s;
      double seconds = 0;
      if (!(words >> s.name >> seconds) || seconds <= 0 || seconds > 60)
        return fail("expected: sound NAME SECONDS");
      s.mix.assign(size_t(std::lround(seconds * kRate)), 0.0);
      list.push_back(std::move(s));
      continue;
    }
    if (list.empty()) return fail("layer before any sound");
    std::vector<double>& mix = list.back().mix;
    // Every layer line uses up a seed, even one without noise, so inserting a line changes the
    // noise of the layers after it. The odd multiplier spreads neighbouring seeds apart without
    // making two of them equal.
    Noise noise(seed++ * 2654435761u);
    if (op == "tone" || op == "noise") {
      // A "noise" line has no wave or pitch fields; it goes straight to the gain.
      std::string wave = "noise";
      double f0 = 0, f1 = 0, gain, attack, decay, start = 0;
      if (op == "tone" && !(words >> wave >> f0 >> f1)) return fail("expected: tone WAVE F0 F1 ...");
      if (!IsWave(wave)) return fail("unknown wave " + wave);
      if (!(words >> gain >> attack >> decay)) return fail("expected: GAIN ATTACK DECAY [START]");
      words >> start;
      double phase = 0;
      const double length = attack + decay;
      for (size_t i = size_t(start * kRate); i < mix.size(); ++i) {
        const double t = double(i) / kRate - start;
        if (t > length) break;
        const double k = std::min(1.0, t / std::max(length, 1e-6));
        // The phase is accumulated rather than computed as pitch times time, so the wave stays
        // continuous while the pitch moves. From 440 to 880 Hz, the halfway point adds 660 / 48000
        // of a cycle.
        phase += (f0 + (f1 - f0) * k) / kRate;  // the pitch glides over the sound
        mix[i] += gain * Envelope(t, attack, decay) * Wave(wave, phase, noise);
      }
    } else if (op == "notes") {
      std::string wave;
      double bpm, gain, step;
      if (!(words >> wave >> bpm >> gain >> step) || !IsWave(wave) || bpm <= 0 || step <= 0)
        return fail("expected: notes WAVE BPM GAIN STEP NOTE...");
      // The step is in beats: 0.5 at 120 BPM is 0.25 s, or 12000 samples.
      const double noteSeconds = step * 60.0 / bpm;
      std::string note;
      double at = 0;
      while (words >> note) {
        const double f = NoteFrequency(note);
        if (f < 0) return fail("bad note " + note);
        // A rest writes nothing and only moves the time on.
        if (f > 0) {
          double phase = 0;
          const size_t first = size_t(std::lround(at * kRate));
          const size_t count = size_t(std::lround(noteSeconds * kRate));
          // Notes beyond the sound's length are cut, though their names are still checked.
          for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / kRate;
            phase += f / kRate;
            mix[first + i] += gain * Envelope(t, 0.005, noteSeconds * 0.95) * Wave(wave, phase, noise);
          }
        }
        at += noteSeconds;
      }
    } else {
      return fail("unknown line " + op);
    }
  }
  for (Sound& s : list) {
    double peak = 0;
    for (double v : s.mix) peak = std::max(peak, std::fabs(v));
    // Only sounds that peak above 0.9 are turned down, for example by half for a peak of 1.8.
    // Quieter ones keep their level, and silence never reaches the division.
    const double scale = peak > 0.9 ? 0.9 / peak : 1.0;
    Wav wav;
    wav.rate = 48000;
    wav.channels = 1;
    wav.samples.reserve(s.mix.size());
    for (double v : s.mix) wav.samples.push_back(int16_t(std::lround(v * scale * 32767.0)));
    (*sounds)[s.name] = std::move(wav);
  }
  return true;
}

}  // namespace mkbank
