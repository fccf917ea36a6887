/*
 * Pins the random generators and the Perlin noise to exact results, so that even a change in the
 * last bit of an output shows. The generators and the noise instance keep global state, so each
 * test that reads them seeds or resets that state first. PerlinTest builds the tables with seed 7
 * before each of its tests and releases them afterwards, while ZeroBeforeInit covers the state
 * without tables. The shaping functions at the end are static and are called without any init.
 */
#include "math/Perlin.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

using Math::Perlin;

TEST(Random, NextRandomIsBitExact)
{
    Math::setRandomSeed(1);
    // Both expected values are the low 23 bits of the new seed divided by 2^22, minus 1: here
    // 16807 / 4194304 - 1 = -0.9959929.
    EXPECT_EQ(-0.99599290f, Math::nextRandom());
    EXPECT_EQ(16807u, Math::randomSeed());
    EXPECT_EQ(0.34734750f, Math::nextRandom());
    EXPECT_EQ(16807u * 16807u, Math::randomSeed());
    // The seed wraps modulo 2^32 with no other modulus.
    Math::setRandomSeed(0x80000000u);
    // Since 16807 is odd, multiplying a seed that has just the top bit set gives the same seed
    // again modulo 2^32; a further modulus would change it.
    Math::nextRandom();
    EXPECT_EQ(0x80000000u, Math::randomSeed());
}

TEST(Random, NextRandomStaysInRange)
{
    Math::setRandomSeed(12345);
    for (int i = 0; i < 10000; ++i) {
        const float v = Math::nextRandom();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(Random, LibraryRandomFollowsTheClassicSequence)
{
    Math::seedLibraryRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int value : expected)
        EXPECT_EQ(value, Math::libraryRandom());
    // Seeding again must restart the sequence from its first value, with nothing left over from
    // the six draws above.
    Math::seedLibraryRandom(1);
    EXPECT_EQ(41, Math::libraryRandom());
}

TEST(Perlin, ZeroBeforeInit)
{
    // The instance is shared by the whole process, so tables left by an earlier test would
    // otherwise decide the result.
    Perlin::release();
    const Perlin& noise = Perlin::instance();
    EXPECT_EQ(0.0f, noise.noise1(0.3f));
    EXPECT_EQ(0.0f, noise.noise2(0.3f, 1.7f));
    EXPECT_EQ(0.0f, noise.noise3(0.3f, 1.7f, -2.2f));
    EXPECT_EQ(0.0f, noise.turbulence(0.3f, 1.7f, -2.2f, 8.0f));
}

// Rebuilds the shared tables around each test, because a test may change them: SameSeedSameTables
// leaves them on seed 8.
class PerlinTest : public ::testing::Test {
protected:
    void SetUp() override { Perlin::instance().init(7); }
    void TearDown() override { Perlin::release(); }
    const Perlin& noise() const { return Perlin::instance(); }
};

TEST_F(PerlinTest, ZeroAtLatticePoints)
{
    // At whole coordinates the offset from the lattice point is 0, so its gradient contributes
    // nothing, whichever gradient the tables hold. -5000 checks this far below zero too.
    for (float x : {-3.0f, 0.0f, 1.0f, 17.0f, 255.0f, -5000.0f})
        for (float y : {0.0f, 2.0f, -9.0f}) {
            EXPECT_EQ(0.0f, noise().noise1(x));
            EXPECT_EQ(0.0f, noise().noise2(x, y));
            EXPECT_EQ(0.0f, noise().noise3(x, y, 4.0f));
        }
}

TEST_F(PerlinTest, RepeatsEvery256Units)
{
    // These are binary fractions that stay exact in a float after adding 256 or 512, for example
    // -20.125 + 256 = 235.875. That is why the results can be compared for equality rather than
    // within a tolerance.
    for (float x : {0.25f, 3.5f, 100.75f, -20.125f}) {
        EXPECT_EQ(noise().noise1(x), noise().noise1(x + 256.0f)) << x;
        EXPECT_EQ(noise().noise2(x, 0.5f), noise().noise2(x + 256.0f, 0.5f - 256.0f)) << x;
        EXPECT_EQ(noise().noise3(x, 0.5f, 1.25f), noise().noise3(x, 0.5f + 512.0f, 1.25f)) << x;
    }
}

TEST_F(PerlinTest, NotConstantAndBounded)
{
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        // The three coordinates move at different rates, so the samples cut across the lattice
        // instead of following one axis.
        const float x = static_cast<float>(i) * 0.37f;
        const float v = noise().noise3(x, x * 0.5f + 0.1f, 0.3f - x);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, -0.1f);
    EXPECT_GT(high, 0.1f);
    EXPECT_GT(low, -1.5f);
    EXPECT_LT(high, 1.5f);
}

TEST_F(PerlinTest, SameSeedSameTables)
{
    const float before = noise().noise3(1.3f, 2.6f, 3.9f);
    Perlin::instance().init(7);
    EXPECT_EQ(before, noise().noise3(1.3f, 2.6f, 3.9f));
    Perlin::instance().init(8);
    EXPECT_NE(before, noise().noise3(1.3f, 2.6f, 3.9f));
}

TEST_F(PerlinTest, OutsideCoordinatesStayInBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values such as 3e9, 1e30, infinity and NaN do not fit a 32-bit int, and converting them
    // directly is undefined in C++. The noise must still return a finite number for them.
    const float cases[] = {-4096.5f, -10000.25f, -1e7f, 3e9f, -3e9f, 1e30f, -1e38f, inf, -inf, nan};
    for (float x : cases) {
        EXPECT_TRUE(std::isfinite(noise().noise1(x))) << x;
        EXPECT_TRUE(std::isfinite(noise().noise2(x, 0.5f))) << x;
        EXPECT_TRUE(std::isfinite(noise().noise3(0.5f, x, 0.25f))) << x;
    }
    // Below -4096 the offset is negative but the lattice still wraps.
    EXPECT_EQ(noise().noise1(-10000.25f), noise().noise1(-10000.25f + 256.0f));
}

TEST_F(PerlinTest, AMillionValuesKeepEveryBit)
{
    // A hash of the bits of noise1, noise2 and noise3 at a million points:
    // most in the benchmark's range, some wide, negative, huge or not finite.
    // The hash was taken before the noise was made faster; no bit may move.
    const float specials[] = {0.0f, -0.0f, 4096.0f, -4096.0f, -4096.5f, 16777216.0f, -16777216.0f, 3e38f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const auto coordinate = [&] {
        const std::uint32_t r = next();
        switch (r % 16) {
        // This case fixes the low four bits of r at 0, so the index comes from the higher bits.
        case 0: return specials[(r >> 8) % std::size(specials)];
        case 1: return static_cast<float>(static_cast<std::int32_t>(next())) / 64.0f;
        case 2: return -static_cast<float>(next() >> 8) / 1024.0f;
        // A 24-bit integer converts to float exactly, so these coordinates cover [0, 256) in steps
        // of 1/65536.
        default: return static_cast<float>(next() >> 8) / 65536.0f;
        }
    };
    std::uint32_t hash = 2166136261u;
    const auto add = [&hash](float value) {
        std::uint32_t bits = 0;
        // Copying the bits lets the hash tell 0.0 from -0.0, which compare equal as floats.
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 16777619u;
    };
    for (int i = 0; i < 1000000; ++i) {
        // Declarators are initialised from left to right, so x, y and z draw in a fixed order. As
        // arguments of one call their order would be unspecified, and the hash could differ
        // between compilers.
        const float x = coordinate(), y = coordinate(), z = coordinate();
        add(noise().noise3(x, y, z));
        add(noise().noise2(x, y));
        add(noise().noise1(z));
    }
    EXPECT_EQ(hash, 3190967204u);
}

TEST_F(PerlinTest, Turbulence)
{
    EXPECT_EQ(0.0f, noise().turbulence(0.3f, 0.4f, 0.5f, 0.99f));
    // Halving infinity never brings it below 1, so it needs its own way out.
    EXPECT_EQ(0.0f, noise().turbulence(0.3f, 0.4f, 0.5f, std::numeric_limits<float>::infinity()));
    const float one = std::fabs(noise().noise3(0.3f, 0.4f, 0.5f));
    EXPECT_EQ(one, noise().turbulence(0.3f, 0.4f, 0.5f, 1.0f));
    // The frequency scales the point and divides the result, then halves until it is below 1. From
    // 1.5 there is one term, as 0.75 is too low; from 2 there are two, at 2 and at 1.
    EXPECT_EQ(std::fabs(noise().noise3(0.45f, 0.6f, 0.75f)) / 1.5f,
              noise().turbulence(0.3f, 0.4f, 0.5f, 1.5f));
    const float two = std::fabs(noise().noise3(0.6f, 0.8f, 1.0f)) / 2.0f + one;
    EXPECT_EQ(two, noise().turbulence(0.3f, 0.4f, 0.5f, 2.0f));
}

TEST(PerlinShaping, BiasAndGain)
{
    // Inputs very close to 0 or 1 give exactly 0 or 1, whatever the gain.
    EXPECT_EQ(0.0f, Perlin::gain(0.0005f, 0.3f));
    EXPECT_EQ(1.0f, Perlin::gain(0.9995f, 0.3f));
    EXPECT_NEAR(0.5f, Perlin::gain(0.5f, 0.8f), 1e-6f);
    // A parameter of 0.5 leaves the input unchanged for both functions. Gain also keeps 0.5 fixed,
    // whereas bias maps 0.5 to its own parameter, here 0.25.
    EXPECT_NEAR(0.25f, Perlin::gain(0.25f, 0.5f), 1e-6f);
    EXPECT_NEAR(0.3f, Perlin::bias(0.3f, 0.5f), 1e-6f);
    EXPECT_NEAR(0.25f, Perlin::bias(0.5f, 0.25f), 1e-6f);
}
