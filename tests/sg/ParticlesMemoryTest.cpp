// A particle system's records are charged when its emitters are linked, at
// what they ask within the node's budget; past the total it holds fewer, and
// no step throws or charges.
#include "NodeKindsTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/nodes/Group.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

using SceneTest::makeNode;

class ParticlesMemory : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        Core::MemoryTotal::reset();
    }
    void TearDown() override
    {
        m_rest.clear();
        Core::MemoryTotal::reset();
        NodeKinds::Fixture::TearDown();
    }

    // Emitters asking 50,000 records (a burst), linked by name as a scene
    // read links them.
    Core::Ref<SG::Particles> linked()
    {
        auto root = makeNode<SG::Group>("root");
        auto emitter = makeNode<SG::NewtonEmitter>("newton");
        emitter->getProps().spawnAccumulator = 50000.0f;
        root->addChild(emitter);
        auto particles = makeNode<SG::Particles>("smoke");
        root->addChild(particles);
        std::stringstream bytes;
        Core::Ref<SG::Particles> stored = makeNode<SG::Particles>("smoke");
        stored->addEmitter(emitter);
        stored->write(bytes);
        particles->read(bytes);
        particles->link(root);
        m_root = root;
        return particles;
    }

    Core::MemoryCharge m_rest;
    Core::Ref<SG::Group> m_root;
};

TEST_F(ParticlesMemory, LinkingChargesTheRecordsTheEmittersAsk)
{
    auto particles = linked();
    const std::uint64_t held = Core::MemoryTotal::getHeld();
    EXPECT_GE(held, 50000u * sizeof(SG::Particle));
    EXPECT_EQ(held, particles->chargedBytes()) << "the writer's figure";
    for (int step = 0; step < 10; ++step)
        particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), 50000u);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), held) << "steps charge nothing";
    particles = nullptr;
    m_root = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
}

TEST_F(ParticlesMemory, PastTheTotalASystemHoldsFewerRecordsAndNoStepThrows)
{
    // Room for 100 records, less than the 1,024 every node starts with.
    m_rest.set(Core::MemoryTotal::getRoom() - 100 * sizeof(SG::Particle), "the rest");
    auto particles = linked();
    for (int step = 0; step < 10; ++step)
        EXPECT_NO_THROW(particles->step(0.1f));
    EXPECT_GT(particles->getParticles().size(), 0u);
    EXPECT_LE(particles->getParticles().size(), 1024u);
    EXPECT_LE(Core::MemoryTotal::getHeld(), Core::MemoryTotal::kLimit);
}

}
