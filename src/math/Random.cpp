/*
 * Two independent generators, each stepping its own process-wide 32-bit state without locking.
 */
#include "math/Random.h"

#include <cstring>

namespace Math {

namespace {

std::uint32_t s_libraryState = 1;
std::uint32_t s_seed = 1;

}

void seedLibraryRandom(std::uint32_t seed) { s_libraryState = seed; }

int libraryRandom()
{
    s_libraryState = s_libraryState * 214013u + 2531011u;
    return static_cast<int>((s_libraryState >> 16) & 0x7FFFu);
}

void setRandomSeed(std::uint32_t seed) { s_seed = seed; }
std::uint32_t randomSeed() { return s_seed; }

float nextRandom()
{
    // The product wraps modulo 2^32. An odd seed stays odd; a seed of 0 stays 0, so every draw is
    // -1.
    s_seed *= 16807u;
    // A float in [2, 4) whose mantissa is the low 23 bits of the seed.
    const std::uint32_t bits = (s_seed & 0x7FFFFFu) | 0x40000000u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 3.0f;
}

}
