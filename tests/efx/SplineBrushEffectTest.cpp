#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/SplineBrushEffect.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using Brush = EFX::SplineBrushEffect;

struct StampCase {
    const char* name;
    float start;
    float t;
    float segments;
    std::int64_t samples;
    std::int64_t stride;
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
    const Brush::Stamps stamps = Brush::stamps(c.start, c.t, c.segments);
    EXPECT_EQ(stamps.samples, c.samples);
    EXPECT_EQ(stamps.stride, c.stride);
    EXPECT_EQ(stamps.count(), c.stamps);
    EXPECT_EQ(Brush::stampCount(c.start, c.t, c.segments), c.stamps);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const StampCase kStamps[] = {
    {"AtTheStart", 2.0f, 2.0f, 16.0f, 1, 1, 1},
    {"OneSecond", 0.0f, 1.0f, 16.0f, 17, 1, 17},
    {"HalfASecond", 3.0f, 3.5f, 16.0f, 9, 1, 9},
    {"BeforeTheStart", 2.0f, 1.0f, 16.0f, 0, 1, 0},
    {"ZeroSegments", 0.0f, 5.0f, 0.0f, 1, 1, 1},
    {"NegativeSegments", 0.0f, 5.0f, -16.0f, 1, 1, 1},
    {"NaNSegments", 0.0f, 5.0f, kNaN, 1, 1, 1},
    {"InfiniteSegments", 0.0f, 5.0f, kInf, 1, 1, 1},
    {"NaNTime", 0.0f, kNaN, 16.0f, 0, 1, 0},
    // Samples k / 1024 for k up to 99,999: as many stamps as the most.
    {"AtTheCap", 0.0f, 99999.0f / 1024.0f, 1024.0f, Brush::kMaxStamps, 1, Brush::kMaxStamps},
    // One more: every 2nd, the last on the stride.
    {"PastTheCap", 0.0f, 100000.0f / 1024.0f, 1024.0f, Brush::kMaxStamps + 1, 2, Brush::kMaxStamps / 2 + 1},
    // Two more: every 2nd and the last.
    {"PastTheCapOffTheStride", 0.0f, 100001.0f / 1024.0f, 1024.0f, Brush::kMaxStamps + 2, 2,
     Brush::kMaxStamps / 2 + 2},
};

INSTANTIATE_TEST_SUITE_P(Segments, SplineBrushStamps, ::testing::ValuesIn(kStamps), TestSupport::CaseName());

// Strokes past the most stamps: a power-of-two stride keeps at most the
// most, the first at the start and the last at the last sample, within a
// segment of t, so the whole path up to t shows.
struct StrokeCase {
    const char* name;
    float start;
    float t;
    float segments;
};

void PrintTo(const StrokeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplineBrushLongStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(SplineBrushLongStrokes, SpreadTheStampsOverTheWholePath)
{
    const StrokeCase& c = GetParam();
    const Brush::Stamps stamps = Brush::stamps(c.start, c.t, c.segments);
    ASSERT_GT(stamps.samples, Brush::kMaxStamps);
    EXPECT_LE(stamps.count(), Brush::kMaxStamps);
    EXPECT_GT(stamps.count(), Brush::kMaxStamps / 2);
    EXPECT_EQ(stamps.stride & (stamps.stride - 1), 0) << stamps.stride;
    const std::int64_t last = stamps.count() - 1;
    EXPECT_EQ(stamps.sample(0), 0);
    EXPECT_EQ(stamps.sample(last), stamps.samples - 1);
    EXPECT_EQ(Brush::stampTime(stamps, 0, c.start, c.t, c.segments), c.start);
    const float end = Brush::stampTime(stamps, stamps.sample(last), c.start, c.t, c.segments);
    EXPECT_LE(end, c.t);
    EXPECT_GE(end, c.t - 1.0f / c.segments);
    // Halfway through the stamps, halfway along.
    const float middle = Brush::stampTime(stamps, stamps.sample(last / 2), c.start, c.t, c.segments);
    EXPECT_NEAR(middle, (c.start + c.t) / 2.0f, (c.t - c.start) * 0.01f);
}

const StrokeCase kStrokes[] = {
    {"TenSeconds", 2.0f, 12.0f, 1e5f},
    {"ALongRange", 0.0f, 1e6f, 1e3f},
    {"TheBenchmarksStroke", 0.0f, 9e5f, 1e6f},
    // Far more samples than are counted: spread over the time up to t.
    {"AnAbsurdRate", 0.0f, 1e6f, 1e30f},
};

INSTANTIATE_TEST_SUITE_P(Segments, SplineBrushLongStrokes, ::testing::ValuesIn(kStrokes), TestSupport::CaseName());

// Steps lost in rounding put every sample at the start: still no more than
// the most stamps, all there.
TEST(SplineBrush, StepsBelowRoundingStayAtTheStart)
{
    const Brush::Stamps stamps = Brush::stamps(1e6f, 1e6f, 1e30f);
    EXPECT_EQ(stamps.samples, Brush::kMaxSamples);
    EXPECT_LE(stamps.count(), Brush::kMaxStamps);
    for (const std::int64_t i : {std::int64_t(0), stamps.count() / 2, stamps.count() - 1})
        EXPECT_EQ(Brush::stampTime(stamps, stamps.sample(i), 1e6f, 1e6f, 1e30f), 1e6f);
}

// Up to the most stamps every sample is drawn; past them the writer hears
// what is lowered, for the range's last frame.
TEST(SplineBrush, DescribesALongStrokeAlone)
{
    struct Case {
        float end;
        float segments;
        std::vector<std::string> lowered;
    };
    const Case cases[] = {
        {10.0f, 16.0f, {}},
        {97.6552734375f, 1024.0f, {}},
        {4.0f, 1e5f, {"every 8th stamp drawn (50001 of 400001 at the end), along the whole path"}},
        {1e6f, 1e30f,
         {"every 16777216th stamp drawn (65537 of at least 1099511627776 at the end), along the whole path"}},
    };
    for (const Case& c : cases) {
        Core::Ref<Brush> effect(new Brush);
        effect->setTimeRange(EFX::TimeRange(0.0f, c.end));
        GeometryTest::setFloat(*effect, "Segments", c.segments);
        std::vector<std::string> lowered;
        effect->describeLowered(lowered);
        EXPECT_EQ(lowered, c.lowered) << c.end;
    }
}

}
