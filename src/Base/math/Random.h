#pragma once
// The game's one random sequence: the classic C runtime generator (state
// times 214013 plus 2531011, modulo 2^32; the result is bits 16-30 of the
// new state), giving 0 to 32767. Particle variance and the choice of a
// gamepad recording draw from it, and their formulas divide by 32767, so
// the range matters: the platform's own rand() would scale every term.
//
// The one rule: the state is process-wide and starts at 1, so every run
// draws the same numbers in the same order. Tools that want noise of their
// own use a seeded generator of their own instead.
#include <cstdint>

constexpr int kRandomMax = 32767;

// The next number of the sequence, 0 to 32767.
int Random();
// Restarts the sequence from the state (1 at program start).
void SeedRandom(uint32_t state);
