#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/SplineBrushEffect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct StampCase {
    const char* name;
    float start;
    float t;
    float segments;
    std::int64_t stamps;
};

void PrintTo(const StampCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplineBrushStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(SplineBrushStamps, SampleFromTheStartUpToT)
{
    const StampCase& c = GetParam();
    EXPECT_EQ(EFX::SplineBrushEffect::stampCount(c.start, c.t, c.segments), c.stamps);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const StampCase kStamps[] = {
    {"AtTheStart", 2.0f, 2.0f, 16.0f, 1},
    {"OneSecond", 0.0f, 1.0f, 16.0f, 17},
    {"HalfASecond", 3.0f, 3.5f, 16.0f, 9},
    {"BeforeTheStart", 2.0f, 1.0f, 16.0f, 0},
    {"ZeroSegments", 0.0f, 5.0f, 0.0f, 1},
    {"NegativeSegments", 0.0f, 5.0f, -16.0f, 1},
    {"NaNSegments", 0.0f, 5.0f, kNaN, 1},
    {"InfiniteSegments", 0.0f, 5.0f, kInf, 1},
    {"NaNTime", 0.0f, kNaN, 16.0f, 0},
    // Steps lost in rounding still end at the limit.
    {"StepsBelowRounding", 1e6f, 1e6f, 1e30f, EFX::SplineBrushEffect::kMaxStamps},
    {"Many", 0.0f, 1e6f, 1e3f, EFX::SplineBrushEffect::kMaxStamps},
};

INSTANTIATE_TEST_SUITE_P(Segments, SplineBrushStamps, ::testing::ValuesIn(kStamps),
                         TestSupport::CaseName());

}
