/*
 * Steps one process-wide state per draw and returns 15 of its upper bits.
 */
#include "Base/math/Random.h"

namespace {

uint32_t g_randomState = 1;

}  // namespace

int Random() {
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<int>((g_randomState >> 16) & 0x7FFFu);
}

void SeedRandom(uint32_t state) { g_randomState = state; }
