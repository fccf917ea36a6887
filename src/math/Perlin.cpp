/*
 * Produces smooth pseudo-random noise in one to three dimensions. instance creates the single
 * generator, and init must fill its tables before the noise is of use. Each noise function finds
 * the lattice cell of a point, looks up a gradient for each corner through the shuffled table,
 * multiplies it by the offset from that corner and blends the results. turbulence sums noise3,
 * while bias and gain are curve helpers that use no tables.
 */
#include "math/Perlin.h"

#include "math/Random.h"

#include <cmath>
#include <memory>
#include <utility>

namespace Math {

namespace {

std::unique_ptr<Perlin> s_instance;

// A draw of 6144 gives 2048 / 4096 = 0.5; the largest remainder, 8191, stays just below 1.
float randomGradientComponent()
{
    return static_cast<float>((libraryRandom() % 8192) - 4096) / 4096.0f;
}

template <int N>
void normalizeGradient(float (&g)[N])
{
    float q = 0.0f;
    for (float v : g)
        q += v * v;
    if (q == 0.0f)
        return;
    const float f = 1.0f / std::sqrt(q);
    for (float& v : g)
        v *= f;
}

// One coordinate's lattice cell and offsets.
struct Lattice {
    int b0, b1;
    float r0, r1;
};

// Coordinates come from outside data: beyond 2^24 every float is a whole
// number, so the offset is 0 and the cell is found without an int conversion
// that could overflow; NaN and infinities count as a lattice point at 0.
// Kept out of line, so the common case below inlines into each noise.
[[gnu::noinline]] Lattice setupFar(float t)
{
    Lattice l;
    l.b0 = std::isfinite(t) ? static_cast<int>(std::fmod(t, 256.0f)) & 255 : 0;
    l.r0 = 0.0f;
    l.b1 = (l.b0 + 1) & 255;
    l.r1 = -1.0f;
    return l;
}

inline Lattice setup(float v)
{
    // 4096 is a multiple of 256, so the shift keeps the cell and makes the truncation below a
    // floor for v from -4096 up. v = -0.25 gives t = 4095.75, cell 255 and offsets 0.75 and -0.25.
    const float t = v + 4096.0f;
    if (!(std::fabs(t) < 16777216.0f))
        return setupFar(t);
    const int k = static_cast<int>(t);
    Lattice l;
    l.b0 = k & 255;
    l.r0 = t - static_cast<float>(k);
    l.b1 = (l.b0 + 1) & 255;
    l.r1 = l.r0 - 1.0f;
    return l;
}

// The slope is 0 at both 0 and 1, so neighbouring cells join without a crease.
float sCurve(float u) { return u * u * (3.0f - 2.0f * u); }
float mix(float u, float a, float b) { return a + (b - a) * u; }
float dot2(const float (&q)[2], float a, float b) { return a * q[0] + b * q[1]; }
float dot3(const float (&q)[3], float a, float b, float c) { return a * q[0] + b * q[1] + c * q[2]; }

}

Perlin::Perlin() : m_p(), m_g3(), m_g2(), m_g1() {}

Perlin::~Perlin() = default;

Perlin& Perlin::instance()
{
    if (!s_instance)
        s_instance.reset(new Perlin);
    return *s_instance;
}

// References obtained from instance dangle after this. The next call there makes a generator with
// zero tables, which needs init again.
void Perlin::release() { s_instance.reset(); }

void Perlin::init(std::uint32_t seed)
{
    if (seed != 0)
        seedLibraryRandom(seed);
    // The order of the draws is part of the result: changing it gives other noise for the same
    // seed.
    for (int i = 0; i < kSize; ++i) {
        m_p[i] = i;
        m_g1[i] = randomGradientComponent();
        for (float& v : m_g2[i])
            v = randomGradientComponent();
        normalizeGradient(m_g2[i]);
        for (float& v : m_g3[i])
            v = randomGradientComponent();
        normalizeGradient(m_g3[i]);
    }
    for (int i = kSize - 1; i > 0; --i)
        std::swap(m_p[i], m_p[libraryRandom() % kSize]);
    // Repeats the tables so that an index such as m_p[i] + 255, at most 4350, needs no wrapping.
    // The last two steps copy entries that the first two have filled, so i must count upwards.
    for (int i = 0; i < kSize + 2; ++i) {
        m_p[kSize + i] = m_p[i];
        m_g1[kSize + i] = m_g1[i];
        for (int k = 0; k < 2; ++k)
            m_g2[kSize + i][k] = m_g2[i][k];
        for (int k = 0; k < 3; ++k)
            m_g3[kSize + i][k] = m_g3[i][k];
    }
}

float Perlin::noise1(float x) const
{
    const Lattice lx = setup(x);
    const float u = lx.r0 * m_g1[m_p[lx.b0]];
    const float v = lx.r1 * m_g1[m_p[lx.b1]];
    return mix(sCurve(lx.r0), u, v);
}

float Perlin::noise2(float x, float y) const
{
    const Lattice lx = setup(x), ly = setup(y);
    // In b00 to b11 the first digit picks the x corner and the second the y corner.
    const int i = m_p[lx.b0], j = m_p[lx.b1];
    const int b00 = m_p[i + ly.b0], b10 = m_p[j + ly.b0];
    const int b01 = m_p[i + ly.b1], b11 = m_p[j + ly.b1];
    const float sx = sCurve(lx.r0);
    const float a = mix(sx, dot2(m_g2[b00], lx.r0, ly.r0), dot2(m_g2[b10], lx.r1, ly.r0));
    const float b = mix(sx, dot2(m_g2[b01], lx.r0, ly.r1), dot2(m_g2[b11], lx.r1, ly.r1));
    return mix(sCurve(ly.r0), a, b);
}

float Perlin::noise3(float x, float y, float z) const
{
    const Lattice lx = setup(x), ly = setup(y), lz = setup(z);
    const int i = m_p[lx.b0], j = m_p[lx.b1];
    const int b00 = m_p[i + ly.b0], b10 = m_p[j + ly.b0];
    const int b01 = m_p[i + ly.b1], b11 = m_p[j + ly.b1];
    const float sx = sCurve(lx.r0), sy = sCurve(ly.r0), sz = sCurve(lz.r0);
    // Blends one z face of the cell. bz is added to the corner's table value directly, without
    // another lookup in m_p.
    const auto layer = [&](int bz, float rz) {
        return mix(sy,
                   mix(sx, dot3(m_g3[b00 + bz], lx.r0, ly.r0, rz), dot3(m_g3[b10 + bz], lx.r1, ly.r0, rz)),
                   mix(sx, dot3(m_g3[b01 + bz], lx.r0, ly.r1, rz), dot3(m_g3[b11 + bz], lx.r1, ly.r1, rz)));
    };
    const float c0 = layer(lz.b0, lz.r0);
    const float c1 = layer(lz.b1, lz.r1);
    return mix(sz, c0, c1);
}

float Perlin::turbulence(float x, float y, float z, float frequency) const
{
    // An infinite frequency would never halve below 1; its terms are all 0.
    if (std::isinf(frequency))
        return 0.0f;
    float sum = 0.0f;
    // A frequency of 5 adds octaves at 5, 2.5 and 1.25, each divided by its own frequency. A
    // frequency below 1 or NaN adds nothing.
    for (float f = frequency; f >= 1.0f; f = f / 2.0f)
        sum += std::fabs(noise3(f * x, f * y, f * z)) / f;
    return sum;
}

// Bends the curve so that 0.5 maps to b: b = 0.25 gives the exponent 2, and 0.5 squared is 0.25.
float Perlin::bias(float a, float b) { return std::pow(a, std::log(b) / std::log(0.5f)); }

float Perlin::gain(float a, float b)
{
    const float p = std::log(1.0f - b) / std::log(0.5f);
    if (a < 0.001f)
        return 0.0f;
    if (a > 0.999f)
        return 1.0f;
    // Two mirrored halves meet at 0.5. b = 0.75 gives p = 2, which takes 0.25 to 0.125 and 0.75 to
    // 0.875.
    if (a < 0.5f)
        return std::pow(2.0f * a, p) / 2.0f;
    return 1.0f - std::pow(2.0f * (1.0f - a), p) / 2.0f;
}

}
