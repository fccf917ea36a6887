/*
 * Checks the grid of EFX::DistortEffect and the timing of its random shakes. Positions hold the
 * rest coordinates and texture coordinates the shaken ones, so comparing the two arrays shows
 * whether a shake has moved anything. animate(t) shakes when enough time has passed since the last
 * shake; the tests follow this through getLastJitterTime and the shared Math random seed, which
 * moves on when numbers are drawn.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/DistortEffect.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;

class Distort : public GeometryTest::Fixture {
protected:
    void SetUp() override
    {
        GeometryTest::Fixture::SetUp();
        GeometryTest::addGridTexture("grid");
        effect = Core::Ref<EFX::DistortEffect>(new EFX::DistortEffect);
        setString(*effect, "Texture", "grid");
    }

    // Compares exactly, so it suits a freshly built grid; an empty grid counts as regular.
    bool isRegular() const
    {
        const auto& a = effect->getTexCoords();
        const auto& b = effect->getPositions();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y)
                return false;
        return a.size() == b.size();
    }

    Core::Ref<EFX::DistortEffect> effect;
};

TEST_F(Distort, BuildsTheRegularGrid)
{
    ASSERT_EQ(effect->getPositions().size(), 33u * 25u);
    // Points are stored row by row with cols + 1 = 25 to a row, so this is row 2, column 3; x
    // follows the column and y the row.
    const Math::Vector2& p = effect->getPositions()[2 * 25 + 3];
    EXPECT_FLOAT_EQ(p.x, 3.0f / 24.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f / 32.0f);
    EXPECT_TRUE(isRegular());
}

TEST_F(Distort, ZeroDistortLeavesTheGridRegularAfterEveryShake)
{
    for (float t : {0.5f, 1.0f, 1.5f}) {
        const std::uint32_t seed = Math::randomSeed();
        effect->animate(t);
        // With no distortion the coordinates cannot reveal a shake; the moved seed can.
        EXPECT_NE(Math::randomSeed(), seed);
        EXPECT_EQ(effect->getLastJitterTime(), t);
        // Offsets of lerp(-0, 0, r) + c / cols are the rest coordinates.
        for (std::size_t i = 0; i < effect->getTexCoords().size(); ++i)
            ASSERT_FLOAT_EQ(effect->getTexCoords()[i].x, effect->getPositions()[i].x);
    }
}

TEST_F(Distort, ShakesAtMostOncePerPeriodAndDrawTheirOffsets)
{
    setFloat(*effect, "Distort", 0.2f);
    // Seeded before the call at 0.05, which must draw nothing: otherwise the replay below would
    // start at the wrong number.
    Math::setRandomSeed(9);
    effect->animate(0.05f);
    EXPECT_TRUE(isRegular());
    effect->animate(0.11f);
    const auto shaken = effect->getTexCoords();
    Math::setRandomSeed(9);
    // Replays the draws in the effect's order: strength, then x, then y. Point 0 rests at (0, 0),
    // so its shaken coordinates are the bare offsets, at most 0.1 either way.
    const float half = Math::nextRandom() * 0.2f * 0.5f;
    const float dx = Math::lerp(-half, half, Math::nextRandom());
    const float dy = Math::lerp(-half, half, Math::nextRandom());
    EXPECT_FLOAT_EQ(shaken[0].x, dx);
    EXPECT_FLOAT_EQ(shaken[0].y, dy);
    // Just 0.04 after the shake at 0.11, so the coordinates stay.
    effect->animate(0.15f);
    EXPECT_EQ(effect->getTexCoords()[5].x, shaken[5].x);
    // Backwards counts as far.
    effect->animate(0.0f);
    EXPECT_EQ(effect->getLastJitterTime(), 0.0f);
}

TEST_F(Distort, ZeroFrequencyWaitsTenThousandSeconds)
{
    setFloat(*effect, "Frequency", 0.0f);
    // Counted from a last shake time of 0; the wait is over at exactly 10000.
    effect->animate(9998.0f);
    EXPECT_EQ(effect->getLastJitterTime(), 0.0f);
    effect->animate(10000.0f);
    EXPECT_EQ(effect->getLastJitterTime(), 10000.0f);
}

TEST_F(Distort, NegativeFrequencyShakesEveryFrame)
{
    setFloat(*effect, "Frequency", -1.0f);
    effect->animate(0.0f);
    EXPECT_EQ(effect->getLastJitterTime(), 0.0f);
    // The time reads 0 with or without a shake, so the seed has to show that a second call at the
    // same time shakes again.
    const std::uint32_t seed = Math::randomSeed();
    effect->animate(0.0f);
    EXPECT_NE(Math::randomSeed(), seed);
}

TEST_F(Distort, LastShakeTimeSurvivesInit)
{
    effect->animate(3.0f);
    // Rebuilds the grid but keeps the clock, so the next wait still counts from 3.
    effect->init();
    EXPECT_EQ(effect->getLastJitterTime(), 3.0f);
    EXPECT_TRUE(isRegular());
}

struct SizeCase {
    const char* name;
    std::int32_t rows;
    std::int32_t cols;
    // (rows + 1) x (cols + 1) after bounding, or 0 when either side has no cells.
    std::size_t points;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DistortSizes : public Distort, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DistortSizes, AreBounded)
{
    const SizeCase& c = GetParam();
    setInteger(*effect, "Cols", c.cols);
    setInteger(*effect, "Rows", c.rows);
    EXPECT_EQ(effect->getPositions().size(), c.points);
    // Must also get through a grid without points.
    effect->animate(100.0f);
}

// The huge row count is cut to 1024, giving 1025 rows of 2 points.
const SizeCase kSizes[] = {
    {"NoRows", 0, 4, 0},
    {"NegativeCols", 4, -4, 0},
    {"HugeRows", 1 << 30, 1, 1025 * 2},
};

INSTANTIATE_TEST_SUITE_P(Rows, DistortSizes, ::testing::ValuesIn(kSizes), TestSupport::CaseName());

}
