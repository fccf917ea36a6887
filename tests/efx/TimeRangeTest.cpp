/*
 * Checks a closed range of two floats: which times it contains, how two ranges compare, how a
 * range moves, and how it is streamed. Containment and comparison are table driven: each row of a
 * case array runs as one parameterised test, and the PrintTo overloads make a failure show the
 * row's name. The remaining tests work on single ranges, and their equality checks rest on the
 * same operator== that the comparison table pins down.
 */
#include "efx/TimeRange.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

using EFX::TimeRange;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ContainsCase {
    const char* name;
    TimeRange range;
    float t;
    bool expected;
};

void PrintTo(const ContainsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both ends count, so a range with equal ends still holds one time. A reversed range such as [2,
// 1] holds nothing: 1.5 is not at or above 2, and 2 is not at or below 1. A NaN in an end or in
// the time gives false.
const ContainsCase kContainsCases[] = {
    {"StartIsInside", {1.0f, 2.0f}, 1.0f, true},
    {"EndIsInside", {1.0f, 2.0f}, 2.0f, true},
    {"Middle", {1.0f, 2.0f}, 1.5f, true},
    {"JustBefore", {1.0f, 2.0f}, 0.999f, false},
    {"JustAfter", {1.0f, 2.0f}, 2.001f, false},
    {"PointAtItsTime", {3.0f, 3.0f}, 3.0f, true},
    {"PointElsewhere", {3.0f, 3.0f}, 3.001f, false},
    {"ReversedInside", {2.0f, 1.0f}, 1.5f, false},
    {"ReversedAtStart", {2.0f, 1.0f}, 2.0f, false},
    {"ReversedAtEnd", {2.0f, 1.0f}, 1.0f, false},
    {"NaNStart", {kNaN, 1.0f}, 0.5f, false},
    {"NaNEnd", {0.0f, kNaN}, 0.5f, false},
    {"NaNTime", {-kInf, kInf}, kNaN, false},
    {"Unbounded", {-kInf, kInf}, 1e30f, true},
};

class TimeRangeContains : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(TimeRangeContains, HoldsBothEnds)
{
    const ContainsCase& c = GetParam();
    EXPECT_EQ(c.range.contains(c.t), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeRangeContains,
                         ::testing::ValuesIn(kContainsCases), TestSupport::CaseName());

struct CompareCase {
    const char* name;
    TimeRange a;
    TimeRange b;
    bool less;
    bool lessEqual;
    bool greater;
    bool greaterEqual;
    bool equal;
};

void PrintTo(const CompareCase& c, std::ostream* out)
{
    *out << c.name;
}

// A range is less when its end lies before the other's start: [0, 1] < [2, 3], while [0, 1] and
// [1, 2] touch and are only <=. So <= does not mean "less or equal to itself": [0, 1] == [0, 1],
// but its end 1 is past its start 0, and <= is false. Overlapping ranges have no order at all.
const CompareCase kCompareCases[] = {
    {"Touching", {0.0f, 1.0f}, {1.0f, 2.0f}, false, true, false, false, false},
    {"Apart", {0.0f, 1.0f}, {2.0f, 3.0f}, true, true, false, false, false},
    {"TouchingFromAfter", {1.0f, 2.0f}, {0.0f, 1.0f}, false, false, false, true, false},
    {"ApartFromAfter", {2.0f, 3.0f}, {0.0f, 1.0f}, false, false, true, true, false},
    {"Overlapping", {0.0f, 2.0f}, {1.0f, 3.0f}, false, false, false, false, false},
    {"Same", {0.0f, 1.0f}, {0.0f, 1.0f}, false, false, false, false, true},
    {"SamePoint", {1.0f, 1.0f}, {1.0f, 1.0f}, false, true, false, true, true},
    {"OtherEnd", {0.0f, 1.0f}, {0.0f, 2.0f}, false, false, false, false, false},
    {"NaN", {kNaN, kNaN}, {kNaN, kNaN}, false, false, false, false, false},
};

class TimeRangeCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TimeRangeCompare, OrdersWholeRanges)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a <= c.b, c.lessEqual);
    EXPECT_EQ(c.a > c.b, c.greater);
    EXPECT_EQ(c.a >= c.b, c.greaterEqual);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeRangeCompare,
                         ::testing::ValuesIn(kCompareCases), TestSupport::CaseName());

TEST(TimeRange, MovesBothEnds)
{
    TimeRange range(1.0f, 3.0f);
    EXPECT_EQ(range.getLength(), 2.0f);
    EXPECT_EQ(range + 0.5f, TimeRange(1.5f, 3.5f));
    EXPECT_EQ(range - 0.5f, TimeRange(0.5f, 2.5f));
    // The + and - above return new ranges, so the source is still [1, 3] here.
    EXPECT_EQ(range, TimeRange(1.0f, 3.0f));
    range += 2.0f;
    EXPECT_EQ(range, TimeRange(3.0f, 5.0f));
    range -= 4.0f;
    EXPECT_EQ(range, TimeRange(-1.0f, 1.0f));
    EXPECT_EQ(TimeRange(), TimeRange(0.0f, 0.0f));
}

TEST(TimeRange, StreamsStartThenEnd)
{
    std::ostringstream out;
    TimeRange(1.5f, -2.0f).write(out);
    std::string expected;
    TestSupport::appendF32(expected, 1.5f);
    TestSupport::appendF32(expected, -2.0f);
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(expected));

    TimeRange read(7.0f, 8.0f);
    std::istringstream in(out.str());
    read.read(in);
    EXPECT_EQ(read, TimeRange(1.5f, -2.0f));
}

TEST(TimeRange, CutStreamKeepsWhatDidNotArrive)
{
    std::string bytes;
    TestSupport::appendF32(bytes, 4.0f);
    // Half of the four bytes of the end: the start becomes 4 and the end keeps its earlier 8.
    bytes += std::string("\x01\x02", 2);
    TimeRange range(7.0f, 8.0f);
    std::istringstream in(bytes);
    range.read(in);
    EXPECT_EQ(range, TimeRange(4.0f, 8.0f));
}

}
