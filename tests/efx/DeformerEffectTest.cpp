/*
 * Checks how EFX::DeformerEffect turns its variables into a list of timed deformations, and how
 * animate adds their offsets to a resting grid. Most tests get an effect from the fixture, set
 * variables by name, then read the list, the offsets of one entry or the points after animate.
 * Expected values come from formulas worked out here or from a reference grid summed afresh out of
 * computeOffsets. Parameterised suites vary the operator, the line touched and extreme sizes. The
 * later tests cover offsets built over several frames and lists thinned by limits, where the order
 * of animate calls matters.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "efx/geometry/DeformerEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using GeometryTest::selectItem;
using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;
using GeometryTest::setVector2;

// Tests read the list and the grid size straight after the last setter, with no init call between.
// References into getDeformations() are taken once the setters are done, because a setting such as
// "Segments" changes how many entries there are.
class Deformer : public GeometryTest::Fixture {
protected:
    // Leaves the other variables at their defaults, and the tests count on these: 24 rows, 32
    // columns, 16 samples a second and the position (0.5, 0.5).
    Core::Ref<EFX::DeformerEffect> make(float start, float end)
    {
        GeometryTest::addGridTexture("grid");
        Core::Ref<EFX::DeformerEffect> effect(new EFX::DeformerEffect);
        effect->setTimeRange(EFX::TimeRange(start, end));
        setString(*effect, "Texture", "grid");
        return effect;
    }

    // 129 x 129 cells, ten twirls a second over 10 s, each on for a second.
    Core::Ref<EFX::DeformerEffect> makeOrdinary()
    {
        auto effect = make(0.0f, 10.0f);
        setInteger(*effect, "Rows", 129);
        setInteger(*effect, "Cols", 129);
        selectItem(*effect, "Operator", "twirl");
        // Without a duration the fallback tk - 10 would apply, which is below zero for samples
        // before 10 s, so no twirl would ever be active.
        setFloat(*effect, "Duration", 1.0f);
        setFloat(*effect, "Segments", 10.0f);
        return effect;
    }

    // Both loops include their upper bound: a grid of 32 columns has 33 points in a row. The
    // comparison is exact, so a point must equal its index divided by the cell count to the last
    // bit. A failed ASSERT leaves this helper, not the test that called it.
    static void expectAtRest(const EFX::DeformerEffect& effect)
    {
        for (std::int32_t r = 0; r <= effect.getRows(); ++r)
            for (std::int32_t c = 0; c <= effect.getCols(); ++c) {
                ASSERT_EQ(effect.getPoint(c, r).x,
                          static_cast<float>(c) / static_cast<float>(effect.getCols()));
                ASSERT_EQ(effect.getPoint(c, r).y,
                          static_cast<float>(r) / static_cast<float>(effect.getRows()));
            }
    }
};

// Two seconds at the default 16 samples a second give the 32 entries. The default operator moves
// nothing, so both ends of the range and a time between them must show the grid at rest.
TEST_F(Deformer, DefaultsMakeSixteenNothingsASecondAndLeaveTheGridAtRest)
{
    auto effect = make(0.0f, 2.0f);
    EXPECT_EQ(effect->getRows(), 24);
    EXPECT_EQ(effect->getCols(), 32);
    EXPECT_EQ(effect->getDeformations().size(), 32u);
    for (float t : {0.0f, 0.7f, 2.0f}) {
        effect->animate(t);
        expectAtRest(*effect);
    }
}

// Half a second at 10 samples a second gives 5 entries, at 3.0, 3.1, 3.2, 3.3 and 3.4. The range's
// end, 3.5, is not itself a sample.
TEST_F(Deformer, SamplesAreTakenAlongTheRange)
{
    auto effect = make(3.0f, 3.5f);
    setFloat(*effect, "Segments", 10.0f);
    ASSERT_EQ(effect->getDeformations().size(), 5u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(effect->getDeformations()[k].start, 3.0f + 0.1f * static_cast<float>(k));
}

// A "Duration" below 0.001 becomes tk - (end - start), as stored tracks
// expect, not end - tk.
TEST_F(Deformer, FallbackDurationIsTheSampleTimeLessTheLength)
{
    // Sample 2 starts at 2.0 and the range is 10 s long, so its duration is 2 - 10 = -8. A window
    // that closes before it opens holds no time at all.
    auto early = make(0.0f, 10.0f);
    setFloat(*early, "Segments", 1.0f);
    ASSERT_EQ(early->getDeformations().size(), 10u);
    EXPECT_FLOAT_EQ(early->getDeformations()[2].start, 2.0f);
    EXPECT_FLOAT_EQ(early->getDeformations()[2].duration, -8.0f);
    // With the same length but a later start, sample 5 is at 15.0 and gets 15 - 10 = 5. The
    // reversed order, end - tk, would also give 5 here, so it is the early range that tells the
    // two apart.
    auto late = make(10.0f, 20.0f);
    setFloat(*late, "Segments", 1.0f);
    EXPECT_FLOAT_EQ(late->getDeformations()[5].start, 15.0f);
    EXPECT_FLOAT_EQ(late->getDeformations()[5].duration, 5.0f);
}

// Across, 0.02 - 0.1 is below zero and clamps to column 0, and 0.12 * 32 = 3.84 truncates to 3.
// Down, 0.88 * 24 = 21.12 gives row 21, and 1.08 * 24 = 25.92 clamps to 24. A span counts cells,
// so 3 by 3 cells hold 4 * 4 = 16 offsets.
TEST_F(Deformer, BoundingCellsAreClampedToTheGrid)
{
    auto effect = make(0.0f, 1.0f);
    setVector2(*effect, "Position", 0.02f, 0.98f);
    setFloat(*effect, "Radius", 0.1f);
    const auto& d = effect->getDeformations().front();
    EXPECT_EQ(d.col0, 0);
    EXPECT_EQ(d.colSpan, 3);
    EXPECT_EQ(d.row0, 21);
    EXPECT_EQ(d.rowSpan, 3);
    EXPECT_EQ(effect->computeOffsets(d).size(), 16u);
}

// A radius of -4 is taken as 0.001. Then 0.499 * 32 = 15.97 truncates to column 15 and 0.501 * 32
// = 16.03 to column 16, a span of 1.
TEST_F(Deformer, SmallRadiiAreRaised)
{
    auto effect = make(0.0f, 1.0f);
    setFloat(*effect, "Radius", -4.0f);
    const auto& d = effect->getDeformations().front();
    // 0.5 +- 0.001 stays in one cell around the middle point.
    EXPECT_EQ(d.col0, 15);
    EXPECT_EQ(d.colSpan, 1);
}

// Two deformations whose windows overlap both act, added, up to the last
// instant of each.
TEST_F(Deformer, ActiveDeformationsAdd)
{
    // Two samples a second put the starts at 0 and 0.5, so with a duration of 0.75 the windows are
    // [0, 0.75] and [0.5, 1.25]. These numbers are exact in binary, so the check at 0.75, the
    // closing instant of the first window, does not hang on rounding.
    auto effect = make(0.0f, 1.0f);
    selectItem(*effect, "Operator", "expand");
    setFloat(*effect, "Radius", 0.3f);
    setFloat(*effect, "Duration", 0.75f);
    setFloat(*effect, "Segments", 2.0f);
    const auto& list = effect->getDeformations();
    ASSERT_EQ(list.size(), 2u);
    const auto& a = list[0];
    const auto& b = list[1];
    const std::int32_t c = 14, r = 10;
    // Offsets are stored row by row over the touched points, colSpan + 1 to a row, counted from
    // (col0, row0). Grid indices must have that corner taken off first.
    auto offset = [&](const EFX::DeformerEffect::Deformation& d) {
        return effect->computeOffsets(d)[static_cast<std::size_t>((d.colSpan + 1) * (r - d.row0) + (c - d.col0))];
    };
    // If the offset were zero, the sums below would match the resting point whichever deformations
    // were active.
    ASSERT_NE(offset(a).x, 0.0f);
    const Math::Vector2 rest(14.0f / 32.0f, 10.0f / 24.0f);

    effect->animate(0.6f);
    EXPECT_FLOAT_EQ(effect->getPoint(c, r).x, rest.x + offset(a).x + offset(b).x);
    EXPECT_FLOAT_EQ(effect->getPoint(c, r).y, rest.y + offset(a).y + offset(b).y);
    effect->animate(0.75f);
    EXPECT_FLOAT_EQ(effect->getPoint(c, r).x, rest.x + offset(a).x + offset(b).x);
    effect->animate(1.0f);
    EXPECT_FLOAT_EQ(effect->getPoint(c, r).x, rest.x + offset(b).x);
    // Going back in time must bring the first deformation back alone, so a frame may not build on
    // the points the previous one left.
    effect->animate(0.25f);
    EXPECT_FLOAT_EQ(effect->getPoint(c, r).x, rest.x + offset(a).x);
}

// Offsets inside the circle follow the operator scaled by
// sin(1 - d / radius) * pressure; outside they are zero.
TEST_F(Deformer, ExpandPushesTowardsThePosition)
{
    // computeOffsets is called directly, so the deformation's window plays no part and no duration
    // is set.
    auto effect = make(0.0f, 1.0f);
    selectItem(*effect, "Operator", "expand");
    setFloat(*effect, "Radius", 0.25f);
    setFloat(*effect, "Pressure", 2.0f);
    const auto& d = effect->getDeformations().front();
    const auto offsets = effect->computeOffsets(d);
    for (std::int32_t k = 0; k <= d.rowSpan; ++k)
        for (std::int32_t l = 0; l <= d.colSpan; ++l) {
            const Math::Vector2 rest(static_cast<float>(d.col0 + l) / 32.0f,
                                     static_cast<float>(d.row0 + k) / 24.0f);
            const Math::Vector2 delta = Math::Vector2(0.5f, 0.5f) - rest;
            const Math::Vector2& o = offsets[static_cast<std::size_t>((d.colSpan + 1) * k + l)];
            // A point exactly 0.25 away, such as 8 columns from the middle, goes on to the formula
            // and gets sin(0) = 0, so either side of the comparison expects the same offset there.
            if (delta.length() > 0.25f) {
                EXPECT_EQ(o.x, 0.0f);
                EXPECT_EQ(o.y, 0.0f);
                continue;
            }
            const float f = std::sin(1.0f - delta.length() / 0.25f) * 2.0f;
            EXPECT_NEAR(o.x, delta.x * f, 1e-6f);
            EXPECT_NEAR(o.y, delta.y * f, 1e-6f);
        }
}

// The other operators, worked out in double precision at every touched
// point from D = (x, y) = position - rest, d = |D|, radius r and the point's
// place (i, j) from the middle of the touched cells.
struct OperatorCase {
    // The name labels the test case, and GoogleTest allows no spaces in it. The item is the text
    // passed to selectItem, where "center out" needs its space, so the two are kept apart.
    const char* name;
    const char* item;
    // Returns the vector before it is scaled: the test multiplies it by sin(1 - d / r) * pressure,
    // the factor common to these operators.
    std::function<std::pair<double, double>(double x, double y, double d, double r, int i, int j,
                                            double restX, double restY)>
        transform;
};

// GoogleTest finds this by argument-dependent lookup when it reports a parameter. Without it the
// struct would be printed as raw bytes.
void PrintTo(const OperatorCase& c, std::ostream* out)
{
    *out << c.item;
}

constexpr double kTwoPiD = 6.28318530717959;

const OperatorCase kOperators[] = {
    {"Twirl", "twirl",
     [](double x, double y, double d, double, int, int, double, double) {
         // Turns D by an angle that grows with the distance: at d = 0.25 it is a quarter turn, c =
         // 0 and s = 1, which takes (x, y) to (y, -x).
         const double c = std::cos(kTwoPiD * d), s = std::sin(kTwoPiD * d);
         return std::pair{x * c + y * s, -x * s + y * c};
     }},
    {"Trumpet", "trumpet",
     [](double x, double y, double d, double, int i, int j, double, double) {
         // In the middle column i = 0 makes the sine zero, so x contributes nothing. In the middle
         // row j = 0 makes the cosine 1, so y passes unchanged.
         const double c = std::cos(y * (kTwoPiD * j) * d);
         return std::pair{x * std::sin(x * (kTwoPiD * i) * d), y * c * c * c};
     }},
    {"Reflect", "reflect", [](double x, double y, double, double, int, int, double, double) { return std::pair{y, x}; }},
    {"CenterOut", "center out",
     [](double x, double y, double d, double r, int i, int j, double, double) {
         // The distance is taken as a share of the radius, unlike in trumpet. The middle lines
         // behave the other way round too: i = 0 keeps x whole and j = 0 cancels y.
         const double e = d / r;
         return std::pair{x * std::cos(x * (kTwoPiD * i) * e), y * std::sin(y * (kTwoPiD * j) * e)};
     }},
    {"Wave", "wave",
     [](double x, double y, double, double, int, int, double restX, double restY) {
         // Since x is position - rest, x + restX is the position again, up to rounding. So a and b
         // hardly vary over the circle: at (0.41, 0.53) they are about -0.844 and -0.187.
         const double a = std::cos(kTwoPiD * (x + restX)), b = std::sin(kTwoPiD * (y + restY));
         return std::pair{x * a + y * b, x * b + y * a};
     }},
};

// Deformer already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base.
class DeformerOperators : public Deformer, public ::testing::WithParamInterface<OperatorCase> {};

// Off the middle, so that i and j run unevenly and x and y differ.
TEST_P(DeformerOperators, MoveEveryPointInsideTheCircle)
{
    const OperatorCase& c = GetParam();
    auto effect = make(0.0f, 1.0f);
    selectItem(*effect, "Operator", c.item);
    setVector2(*effect, "Position", 0.41f, 0.53f);
    setFloat(*effect, "Radius", 0.2f);
    setFloat(*effect, "Pressure", 1.5f);
    setFloat(*effect, "Segments", 1.0f);
    ASSERT_EQ(effect->getDeformations().size(), 1u);
    const auto& d = effect->getDeformations().front();
    // trunc(0.21 * 32), trunc(0.61 * 32); trunc(0.33 * 24), trunc(0.73 * 24).
    ASSERT_EQ(d.col0, 6);
    ASSERT_EQ(d.colSpan, 19 - 6);
    ASSERT_EQ(d.row0, 7);
    ASSERT_EQ(d.rowSpan, 17 - 7);
    const auto offsets = effect->computeOffsets(d);
    std::size_t moved = 0;
    for (std::int32_t k = 0; k <= d.rowSpan; ++k)
        for (std::int32_t l = 0; l <= d.colSpan; ++l) {
            const float restX = static_cast<float>(d.col0 + l) / 32.0f;
            const float restY = static_cast<float>(d.row0 + k) / 24.0f;
            const float x = 0.41f - restX, y = 0.53f - restY;
            const Math::Vector2& o = offsets[static_cast<std::size_t>((d.colSpan + 1) * k + l)];
            // The circle test in single precision, as the effect makes it.
            if (x * x + y * y > 0.2f * 0.2f) {
                EXPECT_EQ(o.x, 0.0f);
                EXPECT_EQ(o.y, 0.0f);
                continue;
            }
            const double dist = std::hypot(static_cast<double>(x), static_cast<double>(y));
            // The middle is half the span in whole numbers: 13 / 2 = 6 and 10 / 2 = 5. So i runs
            // from -6 to 7 and j from -5 to 5.
            const auto [tx, ty] = c.transform(x, y, dist, 0.2, l - 6, k - 5, restX, restY);
            const double f = std::sin(1.0 - dist / 0.2) * 1.5;
            EXPECT_NEAR(o.x, tx * f, 2e-6) << "column " << d.col0 + l << ", row " << d.row0 + k;
            EXPECT_NEAR(o.y, ty * f, 2e-6) << "column " << d.col0 + l << ", row " << d.row0 + k;
            moved += o.x != 0.0f || o.y != 0.0f;
        }
    // Makes sure the loop compared real movement. The circle covers about pi * 0.04 * 32 * 24 = 96
    // grid points, so 50 leaves room for points where an operator gives zero.
    EXPECT_GT(moved, 50u);
}

INSTANTIATE_TEST_SUITE_P(Operators, DeformerOperators, ::testing::ValuesIn(kOperators), TestSupport::CaseName());

// An expand of radius 1/32 a 64th off one line of a grid 16 cells across it
// and 128 along it: the circle reaches no other line, and on that line the
// points 0, +-1/128, +-2/128 and +-3/128 from the middle (7 of them; 4/128
// is past the radius). Over the first line the bounding cells are clamped
// to that line alone; elsewhere they take the line before it as well.
struct OneLineCase {
    // The flag row says whether the line is a row or a column, and line is its index from 0 to 16.
    // The test swaps the axes by that flag, so one set of numbers serves both directions.
    const char* name;
    bool row;
    std::int32_t line;
    // Across the line: the circle's middle, and where the middle point of
    // the line goes, moved by 1/64 sin(1 - 1/2) towards it.
    float centre;
    float moved;
};

void PrintTo(const OneLineCase& c, std::ostream* out)
{
    *out << c.name;
}

// The lines lie at 0, 8 / 16 = 0.5 and 1. The shift is 0.015625 * sin(0.5) = 0.007491024, added
// for the first two and taken from 1 for the last, whose circle lies before it.
const OneLineCase kOneLine[] = {
    {"FirstRow", true, 0, 0.015625f, 0.0074910240f},
    {"MiddleRow", true, 8, 0.515625f, 0.5074910240f},
    {"LastRow", true, 16, 0.984375f, 0.9925089760f},
    {"FirstColumn", false, 0, 0.015625f, 0.0074910240f},
    {"MiddleColumn", false, 8, 0.515625f, 0.5074910240f},
    {"LastColumn", false, 16, 0.984375f, 0.9925089760f},
};

class DeformerOneLine : public Deformer, public ::testing::WithParamInterface<OneLineCase> {};

TEST_P(DeformerOneLine, MovesThatLineAndNoOther)
{
    const OneLineCase& c = GetParam();
    auto effect = make(0.0f, 1.0f);
    selectItem(*effect, "Operator", "expand");
    setInteger(*effect, "Rows", c.row ? 16 : 128);
    setInteger(*effect, "Cols", c.row ? 128 : 16);
    const float px = c.row ? 0.5f : c.centre, py = c.row ? c.centre : 0.5f;
    setVector2(*effect, "Position", px, py);
    setFloat(*effect, "Radius", 0.03125f);
    setFloat(*effect, "Duration", 1.0f);
    setFloat(*effect, "Segments", 1.0f);
    ASSERT_EQ(effect->getDeformations().size(), 1u);
    const auto& d = effect->getDeformations().front();
    // Rows or columns touched, minus one.
    EXPECT_EQ(c.row ? d.rowSpan : d.colSpan, c.line == 0 ? 0 : 1);
    effect->animate(0.5f);

    // (along, across) to (column, row) and back.
    const auto point = [&](std::int32_t along, std::int32_t across) {
        return c.row ? effect->getPoint(along, across) : effect->getPoint(across, along);
    };
    // Point 64 of 128 is level with the circle's middle, so it has no pull along the line and
    // moves purely across it.
    const Math::Vector2 middle = point(64, c.line);
    EXPECT_NEAR(c.row ? middle.x : middle.y, 0.5f, 1e-6f);
    EXPECT_NEAR(c.row ? middle.y : middle.x, c.moved, 1e-6f);

    // Points off the line, or on it past the radius, stay at rest.
    std::size_t inside = 0;
    for (std::int32_t across = 0; across <= 16; ++across)
        for (std::int32_t along = 0; along <= 128; ++along) {
            const Math::Vector2 p = point(along, across);
            const double restAlong = along / 128.0, restAcross = across / 16.0;
            const double pAlong = c.row ? p.x : p.y, pAcross = c.row ? p.y : p.x;
            const double x = 0.5 - restAlong, y = static_cast<double>(c.centre) - restAcross;
            const double dist = std::hypot(x, y);
            double wantAlong = restAlong, wantAcross = restAcross;
            // The next line is at least 1/16 - 1/64 = 3/64 from the circle's middle, past the
            // radius of 2/64. Naming the line here keeps the expectation strict: a point that
            // moves on a neighbouring line is an error.
            if (across == c.line && dist < 0.03125) {
                const double f = std::sin(1.0 - dist / 0.03125);
                wantAlong += x * f;
                wantAcross += y * f;
                ++inside;
            }
            ASSERT_NEAR(pAlong, wantAlong, 1e-6) << "line " << across << ", point " << along;
            ASSERT_NEAR(pAcross, wantAcross, 1e-6) << "line " << across << ", point " << along;
        }
    EXPECT_EQ(inside, 7u);
}

INSTANTIATE_TEST_SUITE_P(Lines, DeformerOneLine, ::testing::ValuesIn(kOneLine), TestSupport::CaseName());

// The last three fields are expectations: whether a grid exists, how many deformations are listed,
// and whether the first of them has offsets. The last is not looked at when the list is empty.
struct SizeCase {
    const char* name;
    std::int32_t rows;
    float segments;
    float positionX;
    float radius;
    bool grid;
    std::size_t deformations;
    bool cells;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeformerSizes : public Deformer, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DeformerSizes, AreBoundedAndChecked)
{
    const SizeCase& c = GetParam();
    // Read before the effect exists, so that the later difference takes in what its setters made
    // it hold. The comparison also comes before animate, while no frame has run yet.
    const std::uint64_t held = Core::MemoryTotal::getHeld();
    auto effect = make(0.0f, 1.0f);
    setInteger(*effect, "Rows", c.rows);
    setVector2(*effect, "Position", c.positionX, 0.5f);
    setFloat(*effect, "Radius", c.radius);
    setFloat(*effect, "Segments", c.segments);
    EXPECT_EQ(effect->hasGrid(), c.grid);
    EXPECT_EQ(effect->getDeformations().size(), c.deformations);
    // What init holds is what the writer counts.
    EXPECT_EQ(Core::MemoryTotal::getHeld() - held, effect->chargedBytes());
    if (!effect->getDeformations().empty()) {
        const auto& front = effect->getDeformations().front();
        EXPECT_EQ(effect->computeOffsets(front).empty(), !c.cells);
    }
    // Animating must neither create a grid that the sizes ruled out nor drop one that was built.
    effect->animate(0.5f);
    EXPECT_EQ(effect->hasGrid(), c.grid);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 1e30 * 32 is still a finite float, so that position clamps to the border and keeps its cells.
// 1e38 * 32 passes the largest float, about 3.4e38, and like NaN leaves the deformation listed but
// without offsets. HugeSegments has a tiny radius, touching 2 by 2 points, so that the limit on
// the count is what stops it.
const SizeCase kSizes[] = {
    {"Plain", 24, 4.0f, 0.5f, 1.0f, true, 4, true},
    {"OneRow", 1, 4.0f, 0.5f, 1.0f, true, 4, true},
    {"NoRows", 0, 4.0f, 0.5f, 1.0f, false, 0, false},
    {"NegativeRows", -3, 4.0f, 0.5f, 1.0f, false, 0, false},
    {"HugeRows", 1 << 30, 1.0f, 0.5f, 1.0f, true, 1, true},
    {"NegativeSegments", 24, -4.0f, 0.5f, 1.0f, true, 0, false},
    {"NaNSegments", 24, kNaN, 0.5f, 1.0f, true, 0, false},
    {"HugeSegments", 24, 1e12f, 0.5f, 0.001f, true,
     static_cast<std::size_t>(EFX::DeformerEffect::kMaxDeformations), true},
    {"NaNPosition", 24, 4.0f, kNaN, 1.0f, true, 4, false},
    {"FarPosition", 24, 4.0f, 1e30f, 1.0f, true, 4, true},
    {"OverflowingPosition", 24, 4.0f, 1e38f, 1.0f, true, 4, false},
};

INSTANTIATE_TEST_SUITE_P(Variables, DeformerSizes, ::testing::ValuesIn(kSizes),
                         TestSupport::CaseName());

// 129 x 129 cells, ten twirls a second over 10 s, each on for a second and
// touching every point: all of them are built, and the last second deforms
// as the first does.
TEST_F(Deformer, AnOrdinaryGridDeformsOverTheWholeRange)
{
    auto effect = makeOrdinary();
    ASSERT_EQ(effect->getRows(), 129);
    ASSERT_EQ(effect->getCols(), 129);
    ASSERT_EQ(effect->getDeformations().size(), 100u);
    EXPECT_FLOAT_EQ(effect->getDeformations().back().start, 9.9f);
    EXPECT_EQ(effect->computeOffsets(effect->getDeformations().back()).size(), 130u * 130u);
    // Point (32, 32) at t, with the deformations from t - 1 to t summed.
    const auto expected = [&effect](float t) {
        // This point lies away from the middle, where D is zero and a twirl about (0.5, 0.5) has
        // nothing to turn.
        Math::Vector2 point(32.0f / 129.0f, 32.0f / 129.0f);
        for (const auto& d : effect->getDeformations())
            if (d.start <= t && t <= d.start + d.duration)
                point += effect->computeOffsets(d)[std::size_t(32 - d.row0) * std::size_t(d.colSpan + 1) +
                                                   std::size_t(32 - d.col0)];
        return point;
    };
    // At 0.55 the six twirls begun at 0 to 0.5 are active, at 9.95 the ten begun at 9.0 to 9.9.
    // Both times fall between samples, so rounding cannot change which ones count.
    for (const float t : {0.55f, 9.95f}) {
        effect->animate(t);
        const Math::Vector2 want = expected(t);
        EXPECT_EQ(effect->getPoint(32, 32).x, want.x) << t;
        EXPECT_EQ(effect->getPoint(32, 32).y, want.y) << t;
        // Without a visible shift the equalities above could hold with no twirl acting.
        EXPECT_GT(std::fabs(want.x - 32.0f / 129.0f), 0.01f) << t;
    }
}

// The grid at t as offsets computed afresh make it: rest plus, in the
// deformations' order, the offsets of each active one (of each a frame
// has built when `builtOnly`).
std::vector<Math::Vector2> referenceGrid(const EFX::DeformerEffect& effect, float t, bool builtOnly)
{
    // The flag computed is read as it stands at the call, so with builtOnly this has to run after
    // the frame under test and before the next animate.
    const std::size_t side = static_cast<std::size_t>(effect.getCols()) + 1;
    std::vector<Math::Vector2> grid;
    for (std::int32_t r = 0; r <= effect.getRows(); ++r)
        for (std::int32_t c = 0; c <= effect.getCols(); ++c)
            grid.emplace_back(static_cast<float>(c) / static_cast<float>(effect.getCols()),
                              static_cast<float>(r) / static_cast<float>(effect.getRows()));
    for (const auto& d : effect.getDeformations()) {
        if (!(d.start <= t && t <= d.start + d.duration) || (builtOnly && !d.computed))
            continue;
        // Float addition depends on its order. Adding in list order is what lets expectGrid ask
        // for equality instead of closeness.
        const auto offsets = effect.computeOffsets(d);
        for (std::int32_t k = 0; k <= d.rowSpan; ++k)
            for (std::int32_t l = 0; l <= d.colSpan; ++l)
                grid[std::size_t(d.row0 + k) * side + std::size_t(d.col0 + l)] +=
                    offsets[std::size_t(k) * std::size_t(d.colSpan + 1) + std::size_t(l)];
    }
    return grid;
}

void expectGrid(const EFX::DeformerEffect& effect, const std::vector<Math::Vector2>& want, float t)
{
    const std::size_t side = static_cast<std::size_t>(effect.getCols()) + 1;
    for (std::int32_t r = 0; r <= effect.getRows(); ++r)
        for (std::int32_t c = 0; c <= effect.getCols(); ++c) {
            const Math::Vector2& w = want[std::size_t(r) * side + std::size_t(c)];
            ASSERT_EQ(effect.getPoint(c, r).x, w.x) << "t " << t << ", column " << c << ", row " << r;
            ASSERT_EQ(effect.getPoint(c, r).y, w.y) << "t " << t << ", column " << c << ", row " << r;
        }
}

// Init lays the deformations out and leaves their offsets to the first
// frame that needs them; every frame, seeking forwards or back, gives the
// grid that all offsets computed up front gave.
TEST_F(Deformer, OffsetsComeWhenFirstNeededAndGiveTheSameGrid)
{
    auto effect = make(0.0f, 10.0f);
    setInteger(*effect, "Rows", 48);
    setInteger(*effect, "Cols", 64);
    selectItem(*effect, "Operator", "wave");
    setVector2(*effect, "Position", 0.4f, 0.6f);
    setFloat(*effect, "Radius", 0.3f);
    setFloat(*effect, "Duration", 0.5f);
    // With randomness in play, the exact match below also needs computeOffsets to give the same
    // values each time it is asked about one deformation.
    setFloat(*effect, "Randomness", 0.4f);
    setFloat(*effect, "Segments", 20.0f);
    ASSERT_EQ(effect->getDeformations().size(), 200u);
    for (const auto& d : effect->getDeformations())
        ASSERT_FALSE(d.computed) << d.start;
    float latest = 0.0f;
    // The jump back to 0.05 and the second visit to 0.55 check that offsets kept from earlier
    // frames serve again unchanged.
    for (const float t : {0.55f, 3.3f, 9.95f, 0.05f, 6.0f, 6.01f, 0.55f}) {
        effect->animate(t);
        expectGrid(*effect, referenceGrid(*effect, t, false), t);
        latest = std::max(latest, t);
        // Nothing is built ahead of the latest frame.
        for (const auto& d : effect->getDeformations()) {
            // Compared with the latest time reached, not with t: after a seek back, deformations
            // built for a later frame may stay built.
            if (d.start > latest) {
                ASSERT_FALSE(d.computed) << "t " << t << ", start " << d.start;
            }
        }
    }
}

// At sixty frames a second over an ordinary grid, every deformation acts
// from its first frame.
TEST_F(Deformer, AtFrameRateNoDeformationWaits)
{
    // Starts are 0.1 s apart, six frames at this rate, so a frame meets about one new deformation
    // of 130 * 130 points.
    auto effect = makeOrdinary();
    for (int frame = 0; frame <= 600; ++frame) {
        const float t = static_cast<float>(frame) / 60.0f;
        effect->animate(t);
        for (const auto& d : effect->getDeformations()) {
            if (d.start <= t && t <= d.start + d.duration) {
                ASSERT_TRUE(d.computed) << "t " << t << ", start " << d.start;
            }
        }
        // The full comparison is costly, so it runs at seven of the 601 frames. As 97 is one more
        // than a multiple of 6, successive checks fall at different places between two starts.
        if (frame % 97 == 0)
            expectGrid(*effect, referenceGrid(*effect, t, false), t);
    }
}

// More deformations beginning at once than a frame may compute: an even
// share over the whole range acts at once, the rest in the next frames.
TEST_F(Deformer, ABurstPastAFramesBudgetActsEvenlyAndFillsIn)
{
    // Each deformation covers 256 * 256 = 65536 points, and a duration of 20 keeps those begun by
    // 9.95 active. The first animate goes straight there, so the whole list is due in one frame.
    auto effect = make(0.0f, 10.0f);
    setInteger(*effect, "Rows", 255);
    setInteger(*effect, "Cols", 255);
    selectItem(*effect, "Operator", "twirl");
    setFloat(*effect, "Duration", 20.0f);
    setFloat(*effect, "Segments", 10.0f);
    const auto& deformations = effect->getDeformations();
    const auto built = [&deformations] {
        std::int64_t points = 0;
        for (const auto& d : deformations)
            points += (d.computed ? d.points() : 0);
        return points;
    };
    effect->animate(9.95f);
    EXPECT_LE(built(), EFX::DeformerEffect::kMaxFrameOffsets);
    EXPECT_TRUE(deformations.front().computed);
    float latest = 0.0f;
    // Starts ascend along the list, so the last built entry met is the latest. A start past 7 s
    // shows that the first share was not simply taken from the front.
    for (const auto& d : deformations)
        if (d.computed)
            latest = d.start;
    EXPECT_GT(latest, 7.0f);
    expectGrid(*effect, referenceGrid(*effect, 9.95f, true), 9.95f);
    std::int64_t before = built();
    // Stops as soon as the last offsets are in, since a further frame would build nothing and fail
    // the check for progress. With at least one deformation built a frame, the list's size is
    // enough frames.
    for (std::size_t frame = 0; frame < deformations.size() && before < 256 * 256 * std::int64_t(deformations.size());
         ++frame) {
        effect->animate(9.95f);
        EXPECT_LE(built() - before, EFX::DeformerEffect::kMaxFrameOffsets);
        EXPECT_GT(built(), before);
        before = built();
    }
    EXPECT_EQ(before, 256 * 256 * std::int64_t(deformations.size()));
    expectGrid(*effect, referenceGrid(*effect, 9.95f, false), 9.95f);
}

// Past the offsets' budget every k-th sample is kept, evenly over the whole
// range: late deformations are there.
TEST_F(Deformer, PastTheBudgetDeformationsSpreadOverTheWholeRange)
{
    // Ten seconds at 1000 a second ask for 10000 samples, at up to 130 * 130 points each 169
    // million offsets. The spacing of the first two kept entries then serves as the measure for
    // the rest.
    auto effect = make(0.0f, 10.0f);
    setInteger(*effect, "Rows", 129);
    setInteger(*effect, "Cols", 129);
    setFloat(*effect, "Segments", 1000.0f);
    const auto& deformations = effect->getDeformations();
    ASSERT_GT(deformations.size(), 10u);
    std::size_t offsets = 0;
    for (const auto& d : deformations)
        offsets += static_cast<std::size_t>(d.points());
    EXPECT_LE(offsets, static_cast<std::size_t>(EFX::DeformerEffect::kMaxOffsets));
    EXPECT_EQ(deformations.front().start, 0.0f);
    EXPECT_GT(deformations.back().start, 9.8f);
    const float step = deformations[1].start - deformations[0].start;
    for (std::size_t k = 1; k < deformations.size(); ++k)
        EXPECT_NEAR(deformations[k].start - deformations[k - 1].start, step, 1e-3f) << k;
    std::vector<std::string> lowered;
    // The thinning has to be reported as well, in a single line, since nothing else here is set
    // past a limit.
    effect->describeLowered(lowered);
    ASSERT_EQ(lowered.size(), 1u);
    EXPECT_NE(lowered[0].find("deformation kept"), std::string::npos) << lowered[0];
}

// More samples than the most are taken as many, over the whole range.
TEST_F(Deformer, HugeSegmentsSampleTheWholeRange)
{
    // This asks for 1e13 samples. The tiny radius keeps the offsets few, so the count is what gets
    // limited, and the last start shows that the samples were spread out rather than cut off
    // early.
    auto effect = make(0.0f, 10.0f);
    setFloat(*effect, "Radius", 0.001f);
    setFloat(*effect, "Segments", 1e12f);
    const auto& deformations = effect->getDeformations();
    ASSERT_FALSE(deformations.empty());
    EXPECT_GT(deformations.back().start, 9.99f);
}

TEST_F(Deformer, HugeRowsAreTakenAsTheLimit)
{
    auto effect = make(0.0f, 1.0f);
    setInteger(*effect, "Rows", 1 << 30);
    EXPECT_EQ(effect->getRows(), EFX::DeformerEffect::kMaxSide);
}

// Release drops the grid, and the next animate has to restore both it and the list of 16 without
// an init call from outside.
TEST_F(Deformer, AnimateBuildsAfterARelease)
{
    auto effect = make(0.0f, 1.0f);
    effect->release();
    EXPECT_FALSE(effect->hasGrid());
    effect->animate(0.5f);
    EXPECT_TRUE(effect->hasGrid());
    EXPECT_EQ(effect->getDeformations().size(), 16u);
}

// Does without make(), which would name a texture. After animate nothing is compared: the call
// just has to return.
TEST_F(Deformer, WithoutTextureInitBuildsAndAnimateWaits)
{
    Core::Ref<EFX::DeformerEffect> effect(new EFX::DeformerEffect);
    effect->setTimeRange(EFX::TimeRange(0.0f, 1.0f));
    effect->init();
    EXPECT_TRUE(effect->hasGrid());
    EXPECT_EQ(effect->getDeformations().size(), 16u);
    effect->animate(0.5f);
}

}
