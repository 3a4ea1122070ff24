// Cost of mixing 32 voices at once (a busy moment of the match: music,
// shots, jumps and pickups). Reported as the share of one core spent per
// second of audio ("core_share"); the budget is 0.02.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "AudioFixtures.h"
#include "compat/fmod/Studio.h"

using namespace FMOD;

static void BM_Mix32Voices(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "vt_mix_benchmark";
  std::filesystem::create_directories(dir);
  AudioFixtures::WriteBytes(dir / "Master.bank", AudioFixtures::MasterBank());
  // Looping voices of both channel counts at a rate that needs resampling.
  std::vector<AudioFixtures::Tone> tones;
  for (int i = 0; i < 32; ++i)
    tones.push_back({"event:/V" + std::to_string(i), i % 2 ? "bus:/Music" : "bus:/SFX", true,
                     48000, int16_t(200 + i), uint16_t(1 + i % 2)});
  AudioFixtures::WriteBytes(dir / "Voices.bank", AudioFixtures::EventBank(tones));

  Studio::System sys;
  Studio::System::create(&sys);
  sys.initialize(256, 0, FMOD_INIT_MANUAL_MIX, nullptr);
  Studio::Bank bank;
  sys.loadBankFile((dir / "Master.bank").string().c_str(), 0, &bank);
  sys.loadBankFile((dir / "Voices.bank").string().c_str(), 0, &bank);
  bank.loadSampleData();
  for (int i = 0; i < 32; ++i) {
    Studio::EventDescription desc;
    sys.getEvent(("event:/V" + std::to_string(i)).c_str(), &desc);
    Studio::EventInstance inst;
    desc.createInstance(&inst);
    inst.setPitch(0.9f + 0.01f * float(i));
    inst.start();
  }

  // One second of audio in device-sized blocks.
  std::vector<float> block(1024 * kMixChannels);
  const int blocks = kMixRate / 1024;
  double busy = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) sys.mix(block.data(), 1024);
    benchmark::DoNotOptimize(block.data());
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seconds = double(blocks) * 1024 / kMixRate;
  state.counters["core_share"] = busy / (double(state.iterations()) * seconds);
  sys.release();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
