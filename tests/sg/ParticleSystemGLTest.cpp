#include "NodeKindsGLSupport.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class ParticleSystemDraw : public NodeKinds::GLFixture {};

// One red smoke record a step, blown along +x by 4 units a second: after
// five steps of 0.25 s they sit one unit apart from the emitter outward.
TEST_F(ParticleSystemDraw, SmokeRecordsAreDrawnWhereTheyDrifted)
{
    auto emitter = SceneTest::makeNode<SG::SmokeEmitter>("smoke");
    emitter->updateTransform();
    SG::ParticleEmitterProps& props = emitter->getProps();
    props.colour.set(1, 0, 0, 1);
    props.windDirection.set(4, 0, 0);
    props.sizeBase = 0.25f;
    props.sizeRate = 0.0f;
    props.energyDecay = 0.0f;
    props.lifetimeBase = 10.0f;
    SG::Particles particles;
    particles.addEmitter(emitter);
    for (int i = 0; i < 5; ++i) {
        props.spawnAccumulator += 1.0f;
        particles.step(0.25f);
    }
    ASSERT_EQ(particles.getParticles().size(), 5u);
    draw(particles);
    EXPECT_EQ(renderer.getParticleCount(), 5u);
    for (int k = 0; k <= 4; ++k)
        EXPECT_EQ(GLTest::readPixel(128 + 16 * k, 128), kRed) << k;
    EXPECT_EQ(GLTest::readPixel(128 + 8, 128), kClear) << "between two records";
    EXPECT_EQ(GLTest::readPixel(128 + 16 * 6, 128), kClear);
    EXPECT_EQ(GLTest::readPixel(128 - 16, 128), kClear);
    // Sorted farther first along the camera's view.
    for (std::size_t i = 1; i < particles.getParticles().size(); ++i)
        EXPECT_GE(particles.getParticles()[i - 1].viewDepth, particles.getParticles()[i].viewDepth);
}

}
