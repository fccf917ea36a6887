#include "TestSupport.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

struct SpreadCase {
    const char* name;
    std::int64_t kept;
    std::int64_t count;
    std::vector<std::int64_t> indices;
};

void PrintTo(const SpreadCase& c, std::ostream* out)
{
    *out << c.name;
}

class MathSpreadIndex : public testing::TestWithParam<SpreadCase> {};

// The kept indices reach both ends and their gaps differ by at most one,
// rounded to the nearest, so a list thins alike from either end.
TEST_P(MathSpreadIndex, KeepsFirstAndLastAndSpreadsEvenly)
{
    const SpreadCase& c = GetParam();
    std::vector<std::int64_t> indices;
    for (std::int64_t i = 0; i < c.kept; ++i)
        indices.push_back(Math::spreadIndex(i, c.kept, c.count));
    EXPECT_EQ(indices, c.indices);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MathSpreadIndex,
    testing::Values(SpreadCase{"All", 4, 4, {0, 1, 2, 3}},
                    // 9 / 3 = 3 exactly.
                    SpreadCase{"FourOfTen", 4, 10, {0, 3, 6, 9}},
                    // Steps of 2.25: truncated they would be 0, 2, 4, 6, 9.
                    SpreadCase{"FiveOfTen", 5, 10, {0, 2, 5, 7, 9}},
                    // Steps of 1.5: a half rounds up.
                    SpreadCase{"ThreeOfFour", 3, 4, {0, 2, 3}},
                    SpreadCase{"TwoOfMany", 2, 1000, {0, 999}},
                    SpreadCase{"OneIsTheMiddle", 1, 9, {4}}),
    TestSupport::CaseName());

struct StrideCase {
    const char* name;
    std::int64_t widest;
    // fits(s) holds for s in [from, widest], and at the strides listed.
    std::int64_t from;
    std::vector<std::int64_t> alsoFits;
    std::int64_t stride;
};

void PrintTo(const StrideCase& c, std::ostream* out)
{
    *out << c.name;
}

class MathSmallestStride : public testing::TestWithParam<StrideCase> {};

TEST_P(MathSmallestStride, FindsAStrideThatFits)
{
    const StrideCase& c = GetParam();
    std::vector<std::int64_t> asked;
    const auto fits = [&](std::int64_t s) {
        asked.push_back(s);
        if (s >= c.from)
            return true;
        for (std::int64_t also : c.alsoFits)
            if (s == also)
                return true;
        return false;
    };
    EXPECT_EQ(Math::smallestStride(c.widest, fits), c.stride);
    for (std::int64_t s : asked) {
        EXPECT_GE(s, 1);
        EXPECT_LE(s, c.widest);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MathSmallestStride,
    testing::Values(StrideCase{"OneFits", 100, 1, {}, 1}, StrideCase{"TwoIsTheFirst", 100, 2, {}, 2},
                    StrideCase{"OnlyTheWidest", 100, 100, {}, 100}, StrideCase{"SomewhereBetween", 1000, 377, {}, 377},
                    StrideCase{"NothingToThin", 1, 5, {}, 1}, StrideCase{"NoItems", 0, 5, {}, 1},
                    // A cost that does not fall at every step: a stride that
                    // fits, whose neighbour below does not.
                    StrideCase{"UnevenCosts", 64, 40, {9}, 40}),
    TestSupport::CaseName());

TEST(MathStridedCount, KeepsEveryStrideThFromTheFirst)
{
    struct Case {
        std::int64_t count, stride, kept;
    };
    for (const Case& c : {Case{0, 3, 0}, Case{1, 3, 1}, Case{9, 3, 3}, Case{10, 3, 4}, Case{1025, 1024, 2},
                          Case{7, 1, 7}})
        EXPECT_EQ(Math::stridedCount(c.count, c.stride), c.kept) << c.count << " / " << c.stride;
}

}
