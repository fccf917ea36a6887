// A record's mass sets how the gathered force moves it: a mass whose
// inverse is not finite (0, one too small, NaN) takes no force, where
// 1 / mass would turn even a zero force into NaN.
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "math/Random.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

struct MassCase {
    const char* name;
    float mass;
    float inverseMass;
};

void PrintTo(const MassCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParticleMass : public NodeKinds::Fixture, public ::testing::WithParamInterface<MassCase> {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        Math::setRandomSeed(1);
    }
};

// The emitter draws the mass from its base with no variance.
TEST_P(ParticleMass, SetsTheInverseAndHowTheForceMovesTheRecord)
{
    const MassCase& c = GetParam();
    SG::SphereEmitter emitter;
    emitter.getProps().massBase = c.mass;
    emitter.getProps().spawnAccumulator = 1.0f;
    Core::ChargedArray<SG::Particle> records;
    records.resize(1);
    emitter.initParticle(records[0]);
    EXPECT_EQ(records[0].inverseMass, c.inverseMass);

    const Math::Vector3 velocity = records[0].velocity;
    records[0].force = Math::Vector3(2, -4, 8);
    SG::ForceToVelocity().apply(records, 0.5f);
    const Math::Vector3 expected = velocity + Math::Vector3(2, -4, 8) * c.inverseMass * 0.5f;
    EXPECT_EQ(records[0].velocity, expected);
    // No force moves it as little.
    records[0].force = Math::Vector3(0, 0, 0);
    SG::ForceToVelocity().apply(records, 0.5f);
    EXPECT_EQ(records[0].velocity, expected);
}

const MassCase kMasses[] = {
    {"Zero", 0.0f, 0.0f},
    {"NegativeZero", -0.0f, 0.0f},
    {"TooSmallToInvert", 1e-40f, 0.0f},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {"Infinite", std::numeric_limits<float>::infinity(), 0.0f},
    {"Two", 2.0f, 0.5f},
    // Plain division where it is finite, as the variance can give it.
    {"Negative", -4.0f, -0.25f},
};

INSTANTIATE_TEST_SUITE_P(Masses, ParticleMass, ::testing::ValuesIn(kMasses), TestSupport::CaseName());

// A whole system whose emitter can give a mass of 0 pulled by a radial
// force: every record stays where its emitter and a finite velocity put it.
TEST(ParticleMassSystem, ZeroMassRecordsStayFiniteThroughEveryStep)
{
    Math::setRandomSeed(3);
    auto particles = SceneTest::makeNode<SG::Particles>("particles");
    auto emitter = SceneTest::makeNode<SG::SmokeEmitter>("smoke");
    emitter->getProps().massBase = 0.0f;
    emitter->getProps().spawnAccumulator = 50.0f;
    emitter->getProps().spread = 1.0f;
    auto pull = SceneTest::makeNode<SG::RadialForce>("pull", {0.5f, 0, 0});
    pull->setRadius(10.0f);
    pull->setStrength(-3.0f);
    particles->addEmitter(emitter);
    particles->addOperator(pull);
    particles->addOperator(Core::Ref<SG::ParticleOperator>(new SG::ForceToVelocity));
    for (int step = 0; step < 8; ++step)
        particles->step(0.1f);
    ASSERT_EQ(particles->getParticles().size(), 50u);
    for (const SG::Particle& p : particles->getParticles()) {
        EXPECT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y) && std::isfinite(p.velocity.z));
        EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
    }
    EXPECT_TRUE(std::isfinite(particles->getLocalBounds().radius()));
}

}
