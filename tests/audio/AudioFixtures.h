#pragma once
// Small banks for the sound tests: constant-level sounds so that mixed
// levels and lengths are easy to predict.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/fmod/BankFormat.h"

namespace AudioFixtures {

struct Tone {
  std::string path;  // "event:/..."
  std::string bus;
  bool looping = false;
  uint32_t frames = 4800;  // at 48 kHz: 0.1 s
  int16_t level = 8192;    // 0.25 of full scale
  uint16_t channels = 1;
};

// A content bank holding the given events.
std::vector<uint8_t> EventBank(const std::vector<Tone>& events);
// The master bank: bus:/ and its children bus:/Music, bus:/SFX, bus:/MenuSFX.
std::vector<uint8_t> MasterBank();
// A strings bank listing the given paths.
std::vector<uint8_t> StringsBank(const std::vector<std::string>& paths);

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct BadBank {
  const char* name;
  std::vector<uint8_t> bytes;
};
// Damaged banks, each of which must be refused.
std::vector<BadBank> BadBanks();

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace AudioFixtures
