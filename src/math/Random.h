#pragma once

#include <cstdint>

namespace Math {

// The project's stand-in for the C library generator, with the classic
// sequence (state * 214013 + 2531011, bits 16..30), so tables are the same on
// every platform. Starts from seed 1.
void seedLibraryRandom(std::uint32_t seed);
// 0 to 32767.
int libraryRandom();

// The deterministic sequence shared by every caller; seed 1 at start.
void setRandomSeed(std::uint32_t seed);
std::uint32_t randomSeed();
// Next value in [-1, 1).
float nextRandom();

}
