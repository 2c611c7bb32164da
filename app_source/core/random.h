// The program-wide random number source. Every value drawn is recorded, so that after RandomSeed with
// the same seed (or RandomRewind) a preview and an export see the same random choices.
// User-interface thread only.
#pragma once

#include <cstdint>

// Largest recorded count of each kind; past it the recorded values repeat in a cycle.
constexpr int kRandomRecordLimit = 8031;

// Rewinds both replay positions. A seed equal to the current one keeps the records (they are replayed);
// any other clears them and seeds the generator (-1: with the Options value "random_seed", default 0).
void RandomSeed(int32_t seed);
// Sets both replay positions to 0.
void RandomRewind();
// Empties both records.
void RandomClearRecords();
// a + (b - a) * r / 32767 in integer arithmetic, r the next recorded or fresh value 0..32767.
int32_t RandomInt(int32_t a, int32_t b);
// a + (b - a) * r, r the next recorded or fresh value rand / 32767.0.
double RandomReal(double a, double b);

// The generator itself (the classic C run-time recurrence): seed, and the next value 0..32767.
void RandomGeneratorSeed(uint32_t seed);
int RandomGeneratorNext();
