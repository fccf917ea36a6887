#pragma once

#include <cstdint>

namespace Math {

// The process-wide gradient-noise generator. The lattice repeats every 256
// units along each axis. Before init the tables are all zero, so every noise
// value is 0.
class Perlin {
public:
    static constexpr int kSize = 4096;
    static constexpr int kEntries = 2 * kSize + 2;

    static Perlin& instance();
    static void release();

    virtual ~Perlin();

    // A seed of 0 keeps the library generator's current state.
    void init(std::uint32_t seed);

    float noise1(float x) const;
    float noise2(float x, float y) const;
    float noise3(float x, float y, float z) const;
    // Sum of |noise3| octaves from the frequency down to 1, halving each time.
    float turbulence(float x, float y, float z, float frequency) const;

    static float bias(float a, float b);
    static float gain(float a, float b);

private:
    Perlin();

    std::int32_t m_p[kEntries];
    float m_g3[kEntries][3];
    float m_g2[kEntries][2];
    float m_g1[kEntries];
};

}
