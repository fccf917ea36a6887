/*
 * Checks the texture coordinates EFX::DiffusionEffect computes for its warp types on a grid of (N
 * + 1) x (N + 1) points. A fixture registers a texture and makes an effect that uses it; the tests
 * then set variables by name, call warp(t) and read the results back with getPoint. Some warps are
 * compared with values worked out in the test body, the others run as parameterised cases against
 * double-precision reference functions. The last tests cover the bounds on the resolution, a grid
 * with no cells, and release followed by init.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/DiffusionEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using GeometryTest::selectItem;
using GeometryTest::setInteger;
using GeometryTest::setString;
using GeometryTest::setVector2;

constexpr float kPi = 3.1415927f;

class Diffusion : public GeometryTest::Fixture {
protected:
    void SetUp() override
    {
        GeometryTest::Fixture::SetUp();
        // The texture is registered before the effect is given its name, so the name can already
        // be found when it is set.
        GeometryTest::addGridTexture("grid");
        effect = Core::Ref<EFX::DiffusionEffect>(new EFX::DiffusionEffect);
        setString(*effect, "Texture", "grid");
    }

    // Holds for N = 16 alone, as the divisor is fixed at 15. Tests that set another resolution
    // work out their own divisor.
    float base(int i) const { return static_cast<float>(i) / 15.0f; }

    Core::Ref<EFX::DiffusionEffect> effect;
};

TEST_F(Diffusion, NoneKeepsTheBaseCoordinatesOverNMinusOne)
{
    // Fatal on purpose: the loops below and base() both assume 16 cells.
    ASSERT_EQ(effect->getResolution(), 16);
    effect->warp(0.0f);
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) {
            EXPECT_EQ(effect->getPoint(i, j).x, base(i));
            EXPECT_EQ(effect->getPoint(i, j).y, base(j));
        }
    // The last row and column reach past 1: the repeated sliver.
    EXPECT_FLOAT_EQ(effect->getPoint(16, 0).x, 16.0f / 15.0f);
}

TEST_F(Diffusion, TopLeftAddsOneHundredthEveryFrameAfresh)
{
    selectItem(*effect, "Type", "top left");
    setVector2(*effect, "Scale", 1.0f, 2.0f);
    // Repeated frames show that the offset is not accumulated: a warp that built on its last
    // result would give + 0.02 in x at the second pass.
    for (float t : {0.0f, 1.0f, 2.0f}) {
        effect->warp(t);
        EXPECT_FLOAT_EQ(effect->getPoint(3, 5).x, base(3) + 0.01f);
        EXPECT_FLOAT_EQ(effect->getPoint(3, 5).y, base(5) + 0.02f);
    }
}

TEST_F(Diffusion, TowardsCenterUsesTheRealHalf)
{
    setInteger(*effect, "Resolution", 15);
    selectItem(*effect, "Type", "towards center");
    setVector2(*effect, "Scale", 2.0f, 3.0f);
    // By hand, x is 2 x -0.0075 = -0.015 and y is 1.0714 + 0.0225 = 1.0939. A truncated half of 7
    // would give -0.014 in x.
    effect->warp(0.0f);
    // N = 15: the half is 7.5, not 7; the base divisor is 14.
    EXPECT_FLOAT_EQ(effect->getPoint(0, 15).x, 0.0f + 2.0f * (-7.5f * 0.001f));
    EXPECT_FLOAT_EQ(effect->getPoint(0, 15).y, 15.0f / 14.0f + 3.0f * (7.5f * 0.001f));
}

// A pure turn about the centre when both scales agree: distances from the
// centre stay, the angle grows with the distance d from point (h, h).
TEST_F(Diffusion, SpiralCenterTurnsAboutTheMiddlePoint)
{
    selectItem(*effect, "Type", "spiral center");
    setVector2(*effect, "Scale", 1.5f, 1.5f);
    effect->warp(0.0f);
    // Here d is 0, so the angle is 0 and the point keeps its base 8 / 15 exactly, although it is
    // not quite the centre 0.5.
    EXPECT_EQ(effect->getPoint(8, 8).x, base(8));
    EXPECT_EQ(effect->getPoint(8, 8).y, base(8));
    for (auto [i, j] : {std::pair{0, 0}, std::pair{3, 12}, std::pair{16, 5}}) {
        const float bu = base(i) - 0.5f, bv = base(j) - 0.5f;
        const float u = effect->getPoint(i, j).x - 0.5f, v = effect->getPoint(i, j).y - 0.5f;
        EXPECT_NEAR(std::hypot(u, v), std::hypot(bu, bv), 1e-5f);
        // Measured in grid cells, unlike the radii above. For (0, 0) it is 11.31, which gives a
        // turn of 1.5 x 11.31 x pi / 64 = 0.833 radians.
        const float d = std::hypot(static_cast<float>(i - 8), static_cast<float>(j - 8));
        const float turned = std::atan2(v, u) - std::atan2(bv, bu);
        // The difference of two atan2 results can be off by a whole turn; remainder brings it back
        // to the nearest one before the comparison.
        EXPECT_NEAR(std::remainder(turned - 1.5f * d * kPi / 64.0f, 2.0f * kPi), 0.0f, 1e-4f)
            << i << ", " << j;
    }
}

TEST_F(Diffusion, WobblySinusMixesBothAxesAndAddsTheCosineTerms)
{
    selectItem(*effect, "Type", "wobbly sinus");
    setVector2(*effect, "Scale", 0.5f, 2.0f);
    effect->warp(0.0f);
    // Offsets from the middle point 8 are -6 and 5, hence 36 + 25 below and the arguments of the
    // cosines. The unequal offsets expose a mix-up of i and j.
    const int i = 2, j = 13;
    const float u = base(i) - 0.5f, v = base(j) - 0.5f;
    const float d = std::sqrt(36.0f + 25.0f);
    const float a = std::cos(d * kPi / 512.0f), b = std::sin(d * kPi / 512.0f);
    const float w = 16.0f / 16.0f * 0.03225f;
    // The cosine term crosses the axes: x takes the offset of j, y that of i. Scale multiplies
    // this term alone, and b is added in both lines, so the mix is not a rotation.
    EXPECT_NEAR(effect->getPoint(i, j).x, a * u + b * v + 0.5f * std::cos(5.0f) * w + 0.5f, 1e-6f);
    EXPECT_NEAR(effect->getPoint(i, j).y, a * v + b * u + 2.0f * std::cos(-6.0f) * w + 0.5f, 1e-6f);
}

TEST_F(Diffusion, TypeIsReadPerFrame)
{
    // The envelope steps from item 0 to item 1 at time 1. No init comes between the two warps, so
    // the new type has to be picked up by warp itself.
    GeometryTest::variable<Core::EnumVariable>(*effect, "Type")
        .setEnvelope(GeometryTest::steps({{0.0f, 0.0f}, {1.0f, 1.0f}}));
    effect->warp(0.5f);
    EXPECT_EQ(effect->getPoint(1, 1).x, base(1));
    effect->warp(1.0f);
    EXPECT_FLOAT_EQ(effect->getPoint(1, 1).x, base(1) + 0.01f);
}

// The warps not checked above, each worked out from its formula in double
// precision at every grid point: base (u, v) = (i, j) / (N - 1), h = N / 2
// truncated, "centred" about (0.5, 0.5).
struct WarpCase {
    const char* name;
    const char* item;
    // An odd N separates the truncated half from the real one: 7 against 7.5 for 15.
    std::int32_t resolution;
    // The scales in kWarps are exact in binary, so widening them to double adds no error.
    float sx;
    float sy;
    std::function<std::pair<double, double>(int i, int j, int n, double sx, double sy)> warp;
};

// googletest finds this by argument-dependent lookup and prints the case with it instead of the
// struct's raw bytes.
void PrintTo(const WarpCase& c, std::ostream* out)
{
    *out << c.item << ", N " << c.resolution << ", scale (" << c.sx << ", " << c.sy << ")";
}

constexpr double kPiD = 3.14159265358979;

// Needs n above 1. At i = n it passes 1, as in 16 / 15, just as the effect's last row and column
// do.
double baseOf(int i, int n)
{
    return static_cast<double>(i) / static_cast<double>(n - 1);
}

std::pair<double, double> roundBottomRight(int i, int j, int n, double sx, double sy)
{
    // For N = 16 these are 50 and 100, so x at (16, 16) turns by 16 pi / 50 while y, with i - j =
    // 0, keeps a cosine of 1. The scales act from the origin here, not from the centre.
    const double a = n / 0.32, b = n / 0.16;
    return {sx * std::cos(kPiD * (i + j - n) / a) * baseOf(i, n), sy * std::cos(kPiD * (i - j) / b) * baseOf(j, n)};
}

// The real half N / 2 in the shift, the truncated h in the angles; c = 4h.
std::pair<double, double> circleCenter(int i, int j, int n, double sx, double sy)
{
    const int h = n / 2;
    const double u = baseOf(i, n) + (i - n / 2.0) * 0.003 - 0.5;
    const double v = baseOf(j, n) + (j - n / 2.0) * 0.003 - 0.5;
    const double c = 4.0 * h;
    // a follows i and b follows j. With N = 16, point (7, 7) has angle 0 in both: a = 1, b = 0, u
    // = -0.0363, and x = 0.75 x -0.0363 + 0.5 = 0.4727.
    const double a = std::cos(kPiD / 32 + (i - h) * kPiD / c);
    const double b = std::sin(kPiD / 32 + (j - h) * kPiD / c);
    return {sx * (a * u - b * v) + 0.5, sy * (a * v + b * u) + 0.5};
}

double trumpetK(int n)
{
    // Pi cancels in the callers, leaving an angle of offset x 1.1170107 / n: from -1.117 radians
    // at (0, 0) to 1.117 at (n, n) for the offset i + j - n.
    return n * kPiD / 1.1170107;
}

std::pair<double, double> trumpetCenter(int i, int j, int n, double sx, double sy)
{
    const int h = n / 2;
    const double a = std::cos((i + j - n) * kPiD / trumpetK(n));
    const double b = std::cos((j - h) * kPiD / trumpetK(n));
    // x fades with i + j, y with j alone and by the cube: for N = 16 and j = 0 the cosine 0.848
    // becomes 0.610.
    return {sx * a * (baseOf(i, n) - 0.5) + 0.5, sy * b * b * b * (baseOf(j, n) - 0.5) + 0.5};
}

std::pair<double, double> outFromCenter(int i, int j, int n, double sx, double sy)
{
    const int h = n / 2;
    // Scale sits inside the cosine, so it changes the angle and not the size; a scale of 0 would
    // give back the base coordinates.
    return {std::cos(sx * (i - h) * kPiD / trumpetK(n)) * (baseOf(i, n) - 0.5) + 0.5,
            std::cos(sy * (j - h) * kPiD / trumpetK(n)) * (baseOf(j, n) - 0.5) + 0.5};
}

// Types 9 and 10 differ only in which index each of A and B takes.
std::pair<double, double> wildZ(double a, double b, int i, int j, int n, double sx, double sy)
{
    const double u = baseOf(i, n) - 0.5, v = baseOf(j, n) - 0.5;
    // The mix is added to the base point, so a scale of 0 would leave the grid as it is.
    return {u + sx * (a * u + b * v) + 0.5, v + sy * (a * v + b * u) + 0.5};
}

const WarpCase kWarps[] = {
    {"RoundBottomRight", "round bottom right", 16, 0.75f, 1.5f, roundBottomRight},
    {"CircleCenter", "circle center", 16, 0.75f, 1.5f, circleCenter},
    {"CircleCenterOdd", "circle center", 15, 1.25f, 0.5f, circleCenter},
    {"TrumpetCenter", "trumpet center", 16, 0.75f, 1.5f, trumpetCenter},
    {"TrumpetCenterOdd", "trumpet center", 15, 1.25f, 0.5f, trumpetCenter},
    {"OutFromCenter", "out from center", 16, 0.75f, 1.5f, outFromCenter},
    {"OutFromCenterOdd", "out from center", 15, 1.25f, 0.5f, outFromCenter},
    {"WildZ1", "wild z 1", 16, 0.75f, 1.5f,
     [](int i, int j, int n, double sx, double sy) {
         // Whole cell offsets serve as radians, with n / 2 an integer division. At (8, 8) a = 1
         // and b = 0, so x is 1.75 x 0.0333 + 0.5 = 0.5583.
         return wildZ(std::cos(j - n / 2), std::sin(i - n / 2), i, j, n, sx, sy);
     }},
    {"WildZ2", "wild z 2", 15, 0.75f, 1.5f,
     [](int i, int j, int n, double sx, double sy) {
         return wildZ(std::cos(i - n / 2), std::sin(j - n / 2), i, j, n, sx, sy);
     }},
};

class DiffusionWarps : public Diffusion, public ::testing::WithParamInterface<WarpCase> {};

TEST_P(DiffusionWarps, FollowTheirFormulasAtEveryPoint)
{
    const WarpCase& c = GetParam();
    setInteger(*effect, "Resolution", c.resolution);
    selectItem(*effect, "Type", c.item);
    setVector2(*effect, "Scale", c.sx, c.sy);
    effect->warp(0.0f);
    for (int i = 0; i <= c.resolution; ++i)
        for (int j = 0; j <= c.resolution; ++j) {
            const auto [u, v] = c.warp(i, j, c.resolution, c.sx, c.sy);
            // Fatal, so a wrong formula reports its first bad point instead of hundreds. The
            // tolerance leaves room for the effect's float arithmetic against the double
            // reference.
            ASSERT_NEAR(effect->getPoint(i, j).x, u, 2e-6) << i << ", " << j;
            ASSERT_NEAR(effect->getPoint(i, j).y, v, 2e-6) << i << ", " << j;
        }
}

INSTANTIATE_TEST_SUITE_P(Types, DiffusionWarps, ::testing::ValuesIn(kWarps), TestSupport::CaseName());

struct SizeCase {
    const char* name;
    std::int32_t resolution;
    // The resolution expected after bounding, in cells a side; 0 means no grid at all.
    std::int32_t built;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DiffusionSizes : public Diffusion, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DiffusionSizes, AreBoundedAndBuiltAtEveryChange)
{
    const SizeCase& c = GetParam();
    setInteger(*effect, "Resolution", c.resolution);
    // Read without a call to init: setting the variable has to rebuild the grid by itself.
    EXPECT_EQ(effect->getResolution(), c.built);
    EXPECT_EQ(effect->hasGrid(), c.built >= 1);
    // Also run for the cases without a grid, where it has nothing to write and must simply return.
    effect->warp(0.0f);
    if (c.built == 1) {
        // One cell: the divisor 1 keeps the coordinates finite.
        EXPECT_EQ(effect->getPoint(1, 1).x, 1.0f);
        EXPECT_EQ(effect->getPoint(0, 1).y, 1.0f);
    }
    if (c.built >= 1) {
        // Mirrors the effect's divisor: 7 for eight cells, and 1 rather than 0 for a single cell.
        const float divisor = static_cast<float>(std::max(c.built - 1, 1));
        EXPECT_EQ(effect->getPoint(c.built, c.built).x, static_cast<float>(c.built) / divisor);
    }
}

// Without an upper bound the last case would ask for about 2^60 points.
const SizeCase kSizes[] = {
    {"Eight", 8, 8},
    {"One", 1, 1},
    {"Zero", 0, 0},
    {"Negative", -5, 0},
    {"Huge", 1 << 30, EFX::DiffusionEffect::kMaxResolution},
};

INSTANTIATE_TEST_SUITE_P(Resolution, DiffusionSizes, ::testing::ValuesIn(kSizes),
                         TestSupport::CaseName());

TEST_F(Diffusion, ReleaseFreesTheGridAndKeepsTheTexture)
{
    effect->release();
    EXPECT_FALSE(effect->hasGrid());
    // Warping between release and init must cope with the absent grid.
    effect->warp(0.0f);
    effect->init();
    // The second call finds a grid already there and has to leave one in place.
    effect->init();
    EXPECT_TRUE(effect->hasGrid());
}

}
