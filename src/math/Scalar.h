#pragma once

#include <cmath>
#include <cstdint>

namespace Math {

// Single-precision helpers with the exact comparison order callers rely on.

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The second of two counts limited so that their product stays within
// `most`: the first is kept and the second gives way (a grid keeps its rows,
// a solver its chain). A first count below 1 limits nothing.
template <class T>
constexpr T boundedByProduct(T first, T second, std::int64_t most)
{
    if (first < 1 || static_cast<std::int64_t>(first) * static_cast<std::int64_t>(second) <= most)
        return second;
    return static_cast<T>(most / static_cast<std::int64_t>(first));
}

// The i-th of `kept` indices spread evenly over 0 to count - 1, the first
// and last included (one alone is the middle one): a budget that keeps
// fewer copies, rings or cells keeps the whole range. Each index when kept
// equals count.
constexpr std::int64_t spreadIndex(std::int64_t i, std::int64_t kept, std::int64_t count)
{
    if (count <= 1)
        return 0;
    if (kept <= 1)
        return (count - 1) / 2;
    // Rounded to nearest; count stays far below 2^31 where budgets use it.
    return (2 * i * (count - 1) + (kept - 1)) / (2 * (kept - 1));
}

// The items of `count` that every stride-th, from the first, keeps: the
// count divided by the stride, rounded up.
constexpr std::int64_t stridedCount(std::int64_t count, std::int64_t stride)
{
    return count < 1 ? 0 : (count - 1) / stride + 1;
}

// The smallest stride from 1 to `widest` at which fits(stride) holds, for a
// budget whose cost falls as the stride grows; `widest` is taken to fit
// (it keeps the first item alone). Found by halving, so the stride given
// always fits, even where a cost does not fall at every step.
template <class Fits>
std::int64_t smallestStride(std::int64_t widest, Fits fits)
{
    if (widest <= 1 || fits(std::int64_t(1)))
        return 1;
    // fits(high) holds throughout, fits(low) does not.
    std::int64_t low = 1;
    std::int64_t high = widest;
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (fits(middle) ? high : low) = middle;
    }
    return high;
}

// Low is tested first, so low wins when low > high and v < low.
template <class T>
constexpr T clampValue(T v, T low, T high)
{
    return v < low ? low : (v > high ? high : v);
}

inline float clamp(float v, float low, float high) { return clampValue(v, low, high); }
inline int clamp(int v, int low, int high) { return clampValue(v, low, high); }

inline float min(float a, float b) { return a < b ? a : b; }
inline float max(float a, float b) { return a > b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline float abs(float x) { return x < 0.0f ? -x : x; }
inline float sqr(float x) { return x * x; }

// pi/180 rounded to single precision.
constexpr float kDegToRad = 0.017453292f;
inline float degToRad(float x) { return x * kDegToRad; }

// Values at or between the bounds come back unchanged, high included.
inline float wrap(float low, float high, float v)
{
    const float r = high - low;
    if (v > high)
        return v - r * std::floor((v - low) / r);
    if (v < low)
        return v + r * std::floor((high - v) / r);
    return v;
}

}
