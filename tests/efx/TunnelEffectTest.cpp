#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/TunnelEffect.h"
#include "math/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;

class Tunnel : public GeometryTest::Fixture {
protected:
    void SetUp() override
    {
        GeometryTest::Fixture::SetUp();
        GeometryTest::addGridTexture("grid");
        effect = Core::Ref<EFX::TunnelEffect>(new EFX::TunnelEffect);
        setString(*effect, "Texture", "grid");
    }

    Core::Ref<EFX::TunnelEffect> effect;
};

TEST_F(Tunnel, DefaultsBuildSixtyFourRingsOfSixtyFour)
{
    effect->init();
    effect->init();
    const auto& vertices = effect->getVertices();
    ASSERT_EQ(vertices.size(), 4096u);
    ASSERT_EQ(effect->getIndices().size(), 16128u);
    for (std::size_t ring = 0; ring < 64; ++ring) {
        const auto& first = vertices[ring * 64];
        EXPECT_FLOAT_EQ(first.position.z, 1.5625f * static_cast<float>(ring));
        EXPECT_FLOAT_EQ(first.colour.w, 1.0f - static_cast<float>(ring) / 64.0f);
        EXPECT_FLOAT_EQ(first.texCoord.y, static_cast<float>(ring) / 64.0f + 0.5f);
    }
    EXPECT_FLOAT_EQ(vertices.back().position.z, 98.4375f);
    EXPECT_FLOAT_EQ(vertices.back().colour.w, 1.0f / 64.0f);
    const auto& v = vertices[16];
    EXPECT_NEAR(v.position.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v.position.y, 10.0f);
    EXPECT_EQ(v.normal.y, 1.0f);
    EXPECT_FLOAT_EQ(v.texCoord.x, 0.25f);
    // The last column joins the first: the tube is closed.
    const auto& indices = effect->getIndices();
    EXPECT_EQ(indices[4 * 63 + 0], 63u);
    EXPECT_EQ(indices[4 * 63 + 1], 127u);
    EXPECT_EQ(indices[4 * 63 + 2], 64u);
    EXPECT_EQ(indices[4 * 63 + 3], 0u);
    EXPECT_FLOAT_EQ(effect->getParam(3), 0.5f);
}

TEST_F(Tunnel, WithoutAmplitudesTheRingsKeepRadiusTenAndTurn)
{
    setFloat(*effect, "Linear Amplitude", 0.0f);
    setFloat(*effect, "Circular Amplitude", 0.0f);
    effect->animate(0.0f);
    const auto& vertices = effect->getVertices();
    for (std::size_t i = 0; i < vertices.size(); i += 97)
        EXPECT_NEAR(std::hypot(vertices[i].position.x, vertices[i].position.y), 10.0f, 1e-4f);
    // At t = 0 the first ring of each column is turned by 2 pi: where
    // theta = 2 pi (p3 + u) puts it.
    const float theta = 6.2831855f * (0.5f + 0.25f);
    EXPECT_NEAR(vertices[16].position.x, 10.0f * std::cos(theta + 6.2831855f), 1e-4f);
    EXPECT_NEAR(vertices[16].position.y, 10.0f * std::sin(theta + 6.2831855f), 1e-4f);
    // Ring 1 a further 4 pi / 64.
    EXPECT_NEAR(vertices[64 + 16].position.x,
                10.0f * std::cos(theta + 6.2831855f + 12.566371f / 64.0f), 1e-4f);
}

TEST_F(Tunnel, AnimateMovesPositionsNormalsAndTextureOnly)
{
    setFloat(*effect, "Param 5", 0.25f);
    setFloat(*effect, "Speed", 2.0f);
    const auto before = effect->getVertices();
    effect->animate(1.5f);
    const auto& after = effect->getVertices();
    for (std::size_t i = 0; i < after.size(); i += 31) {
        EXPECT_EQ(after[i].position.z, before[i].position.z);
        EXPECT_EQ(after[i].colour.w, before[i].colour.w);
        EXPECT_NEAR(after[i].normal.length(), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(after[i].texCoord.x, before[i].texCoord.x + 0.25f);
    }
    EXPECT_FLOAT_EQ(effect->getParam(1), 0.2f);
    EXPECT_FLOAT_EQ(effect->getParam(5), 0.25f);
}

// At h = 0 the ripple has no slope: the normal is the axis, turned.
TEST_F(Tunnel, NormalOnTheRippleAxisIsTheTubeAxis)
{
    setFloat(*effect, "Param 3", 0.0f);
    setFloat(*effect, "Param 4", 0.0f);
    effect->animate(0.0f);
    const auto& n = effect->getVertices()[0].normal;
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 1.0f);
}

// "Param 3" turns every column about the axis and "Param 4" shifts the
// ripple along it; both are read each frame and scaled by "Speed" (S, 2
// here). Keys: Param 3 from 0.05 at t 0 to 0.3 at t 2, Param 4 from 0.1 to
// -0.5, so at t 0.5, 1 and 1.5 they are (0.1125, -0.05), (0.175, -0.2),
// (0.2375, -0.35).
// Without the linear wave and the ripple's own motion, vertex (ring j,
// column i, u = i / 64, v = j / 64) lies at angle 2 pi (S p3 + u) + tau,
// tau = 2 pi cos^2(t / 8) + j 4 pi / 64, and radius
// 10 - 2 * 0.5 * sin(11 h), h = sqrt(sin^2(2 pi (S p3 + u)) + (S p4 + v)^2).
TEST_F(Tunnel, Params3And4FollowTheirKeysScaledBySpeed)
{
    const auto ramp = [](float from, float to) {
        Core::Ref<Math::Envelope> envelope(new Math::Envelope);
        envelope->insertKey(Math::EnvelopeKey::createLinear(from, 0.0f));
        envelope->insertKey(Math::EnvelopeKey::createLinear(to, 2.0f));
        return envelope;
    };
    setFloat(*effect, "Linear Amplitude", 0.0f);
    setFloat(*effect, "Circular Amplitude", 0.5f);
    setFloat(*effect, "Circular Speed", 0.0f);
    setFloat(*effect, "Speed", 2.0f);
    GeometryTest::variable<Core::FloatVariable>(*effect, "Param 3").setEnvelope(ramp(0.05f, 0.3f));
    GeometryTest::variable<Core::FloatVariable>(*effect, "Param 4").setEnvelope(ramp(0.1f, -0.5f));
    const struct {
        double t, p3, p4;
    } frames[] = {{0.5, 0.1125, -0.05}, {1.0, 0.175, -0.2}, {1.5, 0.2375, -0.35}};
    const double twoPi = 2.0 * std::acos(-1.0);
    for (const auto& frame : frames) {
        SCOPED_TRACE(testing::Message() << "t " << frame.t);
        effect->animate(static_cast<float>(frame.t));
        const double p3 = 2.0 * frame.p3, p4 = 2.0 * frame.p4;
        EXPECT_NEAR(effect->getParam(3), p3, 1e-6);
        EXPECT_NEAR(effect->getParam(4), p4, 1e-6);
        const double c = std::cos(frame.t / 8.0);
        const auto& vertices = effect->getVertices();
        // The worst vertex of each measure, so that a fault reports once a
        // frame; the float ring turns add up to about 2e-5 by the last ring.
        double angleError = 0.0, radiusError = 0.0;
        std::size_t angleAt = 0, radiusAt = 0;
        for (std::size_t k = 0; k < vertices.size(); k += 7) {
            const double u = static_cast<double>(k % 64) / 64.0, v = static_cast<double>(k / 64) / 64.0;
            const double theta = twoPi * (p3 + u);
            const double angle = theta + twoPi * c * c + 2.0 * twoPi * v;
            const double h = std::hypot(std::sin(theta), p4 + v);
            const double radius = 10.0 - std::sin(11.0 * h);
            const double x = vertices[k].position.x, y = vertices[k].position.y;
            // Angle difference folded into (-pi, pi].
            const double turn = std::remainder(std::atan2(y, x) - angle, twoPi);
            if (std::fabs(turn) > angleError) {
                angleError = std::fabs(turn);
                angleAt = k;
            }
            const double off = std::fabs(std::hypot(x, y) - radius);
            if (off > radiusError) {
                radiusError = off;
                radiusAt = k;
            }
        }
        EXPECT_LT(angleError, 2e-4) << "vertex " << angleAt;
        EXPECT_LT(radiusError, 1e-4) << "vertex " << radiusAt;
    }
}

// "Param 1" shifts the linear wave across the columns and "Param 2" the one
// along the rings, each scaled by "Speed" (S, 2 here). Without the ripple
// and with the wave standing still, vertex (ring j, column i, u = i / 64,
// v = j / 64) lies at radius
// 10 - 2 * 0.5 * (sin(sin(2 pi 4 u) + S p1) + sin(27 v + S p2)).
TEST_F(Tunnel, Params1And2ShiftTheLinearWaveAcrossAndAlong)
{
    setFloat(*effect, "Circular Amplitude", 0.0f);
    setFloat(*effect, "Linear Speed", 0.0f);
    setFloat(*effect, "Speed", 2.0f);
    setFloat(*effect, "Param 1", 0.3f);
    setFloat(*effect, "Param 2", -0.2f);
    effect->animate(0.75f);
    const double twoPi = 2.0 * std::acos(-1.0);
    const double p1 = 2.0 * 0.3, p2 = 2.0 * -0.2;
    const auto& vertices = effect->getVertices();
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t k = 0; k < vertices.size(); k += 5) {
        const double u = static_cast<double>(k % 64) / 64.0, v = static_cast<double>(k / 64) / 64.0;
        const double radius = 10.0 - (std::sin(std::sin(twoPi * 4.0 * u) + p1) + std::sin(27.0 * v + p2));
        const double x = vertices[k].position.x, y = vertices[k].position.y;
        const double off = std::fabs(std::hypot(x, y) - radius);
        if (off > worst) {
            worst = off;
            worstAt = k;
        }
    }
    EXPECT_LT(worst, 1e-4) << "vertex " << worstAt;
}

// A stored "Rows" that changes without a new init (a flag cleared) must not
// move animate outside the vertices init built.
TEST_F(Tunnel, AnimateUsesTheSizesInitBuilt)
{
    auto& rows = GeometryTest::variable<Core::IntegerVariable>(*effect, "Rows");
    rows.setReinitOnChange(false);
    rows.setValue(128);
    effect->animate(0.5f);
    ASSERT_EQ(effect->getVertices().size(), 4096u);
    EXPECT_EQ(effect->getRows(), 64);
    // Ring 2, column 1 is vertex 2 * 64 + 1, at v = 2 / 64.
    EXPECT_FLOAT_EQ(effect->getVertices()[129].texCoord.x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(effect->getVertices()[129].texCoord.y, 2.0f / 64.0f + 0.5f);
}

struct SizeCase {
    const char* name;
    std::int32_t rows;
    std::int32_t cols;
    std::size_t vertices;
    std::size_t indices;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class TunnelSizes : public Tunnel, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TunnelSizes, AreBounded)
{
    const SizeCase& c = GetParam();
    setInteger(*effect, "Cols", c.cols);
    setInteger(*effect, "Rows", c.rows);
    EXPECT_EQ(effect->getVertices().size(), c.vertices);
    EXPECT_EQ(effect->getIndices().size(), c.indices);
    effect->animate(1.0f);
}

const SizeCase kSizes[] = {
    {"OneRing", 1, 64, 64, 0},
    {"NoColumns", 64, 0, 0, 0},
    {"NegativeRows", -64, 64, 0, 0},
    {"OneColumn", 3, 1, 3, 8},
    // Every 2^20th ring over the whole length, both columns kept.
    {"HugeRows", 1 << 30, 2, 2048, 4 * 1023 * 2},
};

INSTANTIATE_TEST_SUITE_P(Rows, TunnelSizes, ::testing::ValuesIn(kSizes), TestSupport::CaseName());

TEST_F(Tunnel, WithoutTextureNothingIsBuilt)
{
    setString(*effect, "Texture", "missing");
    EXPECT_TRUE(effect->getVertices().empty());
    effect->animate(1.0f);
    effect->release();
    effect->animate(1.0f);
}

}
