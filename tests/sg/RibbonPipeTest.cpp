/*
 * Checks the geometry of ribbons and pipes without a GL context. A table covers the ribbon's
 * sample count; the ribbon tests then attach a linear path, call postUpdate and read the vertex
 * arrays back. Nothing is drawn, so the eye that a ribbon turns toward stays at the origin. The
 * pipe tests cover the profile curve, the setters' limits and a build that has no buffer objects
 * to fill.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct SampleCase {
    std::string name;
    std::int32_t segments;
    float length;
    std::int64_t samples;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SampleCase.
void PrintTo(const SampleCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "segments", c.segments, "length", c.length);
}

class RibbonSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(RibbonSamples, AreCountedInRange)
{
    EXPECT_EQ(SG::Ribbon::sampleCount(GetParam().segments, GetParam().length), GetParam().samples);
}

// The count is (segments + 1) x length, so 29 and 2 give 60. Fewer than two samples give 0, as
// does NaN, and 65536 is the ceiling. The largest segment count would overflow 32 bits when 1 is
// added.
INSTANTIATE_TEST_SUITE_P(
    Table, RibbonSamples,
    testing::Values(SampleCase{"Defaults", 1, 1.0f, 2}, SampleCase{"TwentyNineByTwo", 29, 2.0f, 60},
                    SampleCase{"OneSampleDrawsNothing", 1, 0.5f, 0}, SampleCase{"Negative", -5, 1.0f, 0},
                    SampleCase{"AtTheLimit", 65535, 1.0f, 65536}, SampleCase{"PastTheLimit", 65536, 1.0f, 65536},
                    SampleCase{"LargestSegments", std::numeric_limits<std::int32_t>::max(), 1.0f, 65536},
                    SampleCase{"HugeLength", 1, 1e30f, 65536},
                    SampleCase{"NaNLength", 1, std::numeric_limits<float>::quiet_NaN(), 0}),
    TestSupport::CaseName());

class SGRibbon : public NodeKinds::Fixture {};

TEST_F(SGRibbon, DefaultsGiveOneQuadOfTwoSamples)
{
    SG::Ribbon ribbon;
    // The path runs from t = -100 to 100, so Position(t) = (t, 5, 0).
    NodeKinds::addLinearPath(ribbon, {-100, 5, 0}, {100, 5, 0});
    ribbon.postUpdate(0.0f);
    ASSERT_EQ(ribbon.getPositions().size(), 4u);
    // Vertices 0 and 1 are the two sides of the newest sample, 2 and 3 those of the older one; the
    // two triangles share the diagonal 0-3.
    EXPECT_EQ(ribbon.getIndices(), (std::vector<std::uint32_t>{0, 3, 2, 0, 1, 3}));
    // Newest sample at t, then t - 1; the side faces the origin (no draw yet),
    // so it lies along z.
    const auto& p = ribbon.getPositions();
    EXPECT_FLOAT_EQ(p[0].x, 0.0f);
    EXPECT_FLOAT_EQ(p[2].x, -1.0f);
    EXPECT_FLOAT_EQ(std::fabs(p[0].z - p[1].z), 2.0f) << "twice the half width";
    EXPECT_FLOAT_EQ(p[0].y, 5.0f);
    EXPECT_EQ(ribbon.getTexCoords()[3].x, 1.0f);
    EXPECT_EQ(ribbon.getTexCoords()[3].y, 1.0f);
    // The face normals, normalised, point along y, toward the eye at the
    // origin below the strip.
    for (const Math::Vector3& n : ribbon.getNormals())
        EXPECT_FLOAT_EQ(n.y, -1.0f);
    // Position(0) is (0, 5, 0), but the vertices already carry the path, so moving the node as
    // well would shift the strip twice.
    EXPECT_EQ(ribbon.getPosition(), Math::Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(ribbon.getLocalBounds().center().x, -0.5f);
    // Half the trail's length plus 2. The corners lie about 1.12 from the centre, so the sphere
    // holds them with room to spare.
    EXPECT_FLOAT_EQ(ribbon.getLocalBounds().radius(), 0.5f + 2.0f);
}

TEST_F(SGRibbon, SamplesAreSpacedByLengthOverCountLessOne)
{
    SG::Ribbon ribbon;
    ribbon.setSegments(29);
    ribbon.setLength(2.0f);
    NodeKinds::addLinearPath(ribbon, {-100, 1, 0}, {100, 1, 0});
    ribbon.postUpdate(3.0f);
    // (29 + 1) x 2 = 60 samples of two vertices each, joined by 59 quads.
    ASSERT_EQ(ribbon.getPositions().size(), 120u);
    EXPECT_EQ(ribbon.getIndices().size(), 59u * 6u);
    const float dt = 2.0f / 59.0f;
    for (std::size_t i : {std::size_t(1), std::size_t(30), std::size_t(59)}) {
        // Averaging the two sides cancels the width and leaves the path point. The last, i = 59,
        // is at 3 - 2 = 1, the full length behind.
        const Math::Vector3 mid = (ribbon.getPositions()[2 * i] + ribbon.getPositions()[2 * i + 1]) * 0.5f;
        EXPECT_NEAR(mid.x, 3.0f - static_cast<float>(i) * dt, 1e-5f) << i;
    }
}

TEST_F(SGRibbon, WithoutAPathNothingIsBuilt)
{
    SG::Ribbon ribbon;
    ribbon.postUpdate(0.0f);
    EXPECT_TRUE(ribbon.getPositions().empty());
    // A transform controller whose "Position" is of another kind.
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    controller->add("Position", Core::Ref<Core::Variable>(new Core::FloatVariable), "position");
    ribbon.addController(controller);
    ribbon.postUpdate(0.0f);
    EXPECT_TRUE(ribbon.getIndices().empty());
}

TEST(PipeProfile, TheDefaultCurveHasRadiusOneAtZero)
{
    const Math::Vector2 p = SG::Pipe::superformula(1, 1, 1, 1, 1, 1, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    // The default curve is no circle: at phi = 2 the radius is about 0.74, so a check for radius 1
    // holds at point 0 only.
    for (float phi : {0.5f, 2.0f, 4.0f}) {
        const Math::Vector2 q = SG::Pipe::superformula(1, 1, 1, 1, 1, 1, phi);
        EXPECT_NEAR(q.length(), 1.0f / (std::fabs(std::cos(phi / 4)) + std::fabs(std::sin(phi / 4))), 1e-6f);
    }
    SG::Pipe pipe;
    pipe.buildProfile();
    ASSERT_EQ(pipe.getProfilePoints().size(), 8u);
    EXPECT_EQ(pipe.getProfilePoints()[0].direction.x, 1.0f);
    EXPECT_EQ(pipe.getProfilePoints()[0].direction.y, 0.0f);
}

TEST(PipeSetters, ApplyTheirLimits)
{
    SG::Pipe pipe;
    // Three points are the fewest that enclose a tube, and a rate of at least 1 keeps the time
    // between rings, one over the rate, finite and positive.
    pipe.setSegments(1);
    pipe.setRate(-4);
    pipe.setProfile(1, 1, 1, 1, 1, 1, -1);
    float a, b, m, n1, n2, n3, scale;
    pipe.getProfile(a, b, m, n1, n2, n3, scale);
    EXPECT_EQ(pipe.getSegments(), 3);
    EXPECT_EQ(pipe.getRate(), 1);
    EXPECT_EQ(scale, 0.0001f);
}

TEST(PipeBuildWithoutGL, NeedsBufferObjects)
{
    // No GL context here: the extension is absent, so nothing is built.
    SG::Pipe pipe;
    pipe.setTimes(0, 2);
    NodeKinds::addLinearPath(pipe, {-100, 1, 0}, {100, 1, 0});
    // With buffer objects, these times and this path give 5 rings of 8 vertices at 1.1, so the
    // zero below does not come from a missing path.
    pipe.postUpdate(1.1f);
    EXPECT_EQ(pipe.getVertexCount(), 0);
    EXPECT_FALSE(pipe.getVertexBuffer());
}

}
