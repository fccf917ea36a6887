/*
 * Checks a chain of joints that bends towards an effector point: its layout, the turns of one
 * solver pass, the moments it starts again and the bounds on its sizes. The fixture gives a test a
 * fresh effect with a time range of 0 to 10; the test sets variables by name, calls animate and
 * reads the joints. The pose carries over from one animate call to the next, so the order of calls
 * matters.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/TentacleEffect.h"

#include <gtest/gtest.h>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setVector2;

constexpr float kPi = 3.1415927f;

class Tentacle : public GeometryTest::Fixture {
protected:
    void SetUp() override
    {
        GeometryTest::Fixture::SetUp();
        effect = Core::Ref<EFX::TentacleEffect>(new EFX::TentacleEffect);
        effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    }

    Core::Ref<EFX::TentacleEffect> effect;
};

// Built by construction already; init again gives the same chain.
TEST_F(Tentacle, DefaultsLayAStraightChainOfShrinkingJoints)
{
    effect->init();
    effect->init();
    const auto& joints = effect->getJoints();
    ASSERT_EQ(joints.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const float size = 16.0f - 12.0f * static_cast<float>(i) / 8.0f;
        EXPECT_FLOAT_EQ(joints[i].width, size) << i;
        EXPECT_FLOAT_EQ(joints[i].height, size) << i;
        EXPECT_FLOAT_EQ(joints[i].length, 40.0f);
        EXPECT_FLOAT_EQ(joints[i].position.x, 40.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(joints[i].position.y, 240.0f);
        EXPECT_EQ(joints[i].angle, 0.0f);
        // Both default limits are pi: the range is the one angle start + pi.
        EXPECT_FLOAT_EQ(joints[i].minLimit, kPi);
        EXPECT_FLOAT_EQ(joints[i].maxLimit, kPi);
    }
    EXPECT_FLOAT_EQ(joints.back().width, 5.5f);
}

TEST_F(Tentacle, DefaultLimitsTurnEveryReachedJointToStartPlusPi)
{
    setInteger(*effect, "Num. Joints", 2);
    effect->animate(5.0f);
    const auto& joints = effect->getJoints();
    EXPECT_FLOAT_EQ(joints[0].angle, kPi);
    // The tip follows the turn of the root, and so do its limits.
    EXPECT_FLOAT_EQ(joints[1].angle, kPi);
    // The joint's own limit plus the half turn handed down from the root: pi + pi.
    EXPECT_FLOAT_EQ(joints[1].minLimit, 2.0f * kPi);
    // Two joints stand 160 apart where eight stand 40 apart, so turning the root at x = 0 by pi
    // swings the tip from 160 to -160.
    EXPECT_NEAR(joints[1].position.x, -160.0f, 1e-3f);
}

// Each pass walks from the joint before the tip to the root; every turn
// carries on to the joints after it.
TEST_F(Tentacle, ASolverPassBendsTowardsTheEffectorByBoundedSteps)
{
    setFloat(*effect, "Min. Angle", -1.0f);
    setFloat(*effect, "Max. Angle", 1.0f);
    setInteger(*effect, "Num. Iterations", 1);
    setVector2(*effect, "Effector", 320.0f, 300.0f);
    effect->animate(5.0f);
    const auto& joints = effect->getJoints();
    // Joint i holds its own step of -0.002 and those of the i joints before it: joint 0 has one
    // step, joint 6 seven, or -0.014.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(joints[i].angle, -0.002f * static_cast<float>(i + 1), 1e-6f) << i;
    // The tip takes no step of its own, so it ends with the same seven as joint 6.
    EXPECT_NEAR(joints[7].angle, -0.014f, 1e-6f);
    // Down the screen (y grows downwards), toward the effector.
    EXPECT_GT(joints[7].position.y, 240.0f);
    // This call goes on from the pose the first one left: -0.002 - 0.002.
    effect->animate(5.0f);
    EXPECT_NEAR(effect->getJoints()[0].angle, -0.004f, 1e-6f);
}

TEST_F(Tentacle, NoIterationsKeepThePose)
{
    setFloat(*effect, "Min. Angle", -1.0f);
    setInteger(*effect, "Num. Iterations", 0);
    setVector2(*effect, "Effector", 0.0f, 0.0f);
    effect->animate(5.0f);
    for (const auto& joint : effect->getJoints())
        EXPECT_EQ(joint.angle, 0.0f);
}

// At the first and last instant the pose starts again from the layout.
TEST_F(Tentacle, TheEndsOfTheRangeResetThePose)
{
    effect->animate(5.0f);
    ASSERT_NE(effect->getJoints()[0].angle, 0.0f);
    // With no iterations a call in mid-range keeps the pose, so the zero angle after
    // animate(10.0f) must come from the reset and not from the solver.
    setInteger(*effect, "Num. Iterations", 0);
    effect->animate(5.0f);
    EXPECT_NE(effect->getJoints()[0].angle, 0.0f);
    effect->animate(10.0f);
    EXPECT_EQ(effect->getJoints()[0].angle, 0.0f);
    EXPECT_EQ(effect->getJoints()[7].position.x, 280.0f);
}

struct JointCase {
    const char* name;
    std::int32_t joints;
    std::int32_t iterations;
    std::size_t built;
};

void PrintTo(const JointCase& c, std::ostream* out)
{
    *out << c.name;
}

class TentacleSizes : public Tentacle, public ::testing::WithParamInterface<JointCase> {};

TEST_P(TentacleSizes, AreBounded)
{
    const JointCase& c = GetParam();
    setInteger(*effect, "Num. Joints", c.joints);
    setInteger(*effect, "Num. Iterations", c.iterations);
    // Read before animate: setting the number of joints rebuilds the chain at once, without a call
    // of init.
    EXPECT_EQ(effect->getJoints().size(), c.built);
    effect->animate(5.0f);
    // A lone joint is itself the tip, and the walk starts before the tip, so nothing turns. Other
    // rows may have no joint 0 to read.
    if (c.built == 1) {
        EXPECT_EQ(effect->getJoints()[0].angle, 0.0f);
    }
}

const JointCase kJoints[] = {
    {"One", 1, 10, 1},
    {"None", 0, 10, 0},
    {"Negative", -8, 10, 0},
    {"HugeJoints", 1 << 30, 1, EFX::TentacleEffect::kMaxJoints},
    {"HugeIterations", 8, 1 << 30, 8},
    {"NegativeIterations", 8, -5, 8},
};

INSTANTIATE_TEST_SUITE_P(Joints, TentacleSizes, ::testing::ValuesIn(kJoints),
                         TestSupport::CaseName());

}
