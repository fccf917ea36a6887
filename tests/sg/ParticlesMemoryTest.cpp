// A particle system's records are charged when its emitters are linked, at
// what they ask within the node's record limit; it holds exactly the records
// charged, past the total as many whole records as the room leaves, and no
// step throws or charges. The writer counts what the player holds.
#include "NodeKindsTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/nodes/Group.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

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
        m_root = nullptr;
        m_rest.clear();
        Core::MemoryTotal::reset();
        NodeKinds::Fixture::TearDown();
    }

    // A system whose emitter asks `asked` records (a burst owed), with
    // `reflections` reflection operators over `mesh`, read from its stored
    // form and linked by name as a scene read links it.
    Core::Ref<SG::Particles> linked(float asked, int reflections = 0, const Core::Ref<SG::Mesh>& mesh = {})
    {
        auto root = makeNode<SG::Group>("root");
        auto emitter = makeNode<SG::NewtonEmitter>("newton");
        emitter->getProps().spawnAccumulator = asked;
        root->addChild(emitter);
        Core::Ref<SG::Particles> stored = makeNode<SG::Particles>("smoke");
        stored->addEmitter(emitter);
        for (int k = 0; k < reflections; ++k) {
            auto reflection = makeNode<SG::ReflectionMesh>("mirror " + std::to_string(k));
            reflection->setMesh(mesh);
            root->addChild(reflection);
            stored->addOperator(reflection);
        }
        auto particles = makeNode<SG::Particles>("smoke");
        root->addChild(particles);
        std::stringstream bytes;
        stored->write(bytes);
        particles->read(bytes);
        particles->link(root);
        m_root = root;
        return particles;
    }

    Core::MemoryCharge m_rest;
    Core::Ref<SG::Group> m_root;
};

TEST_F(ParticlesMemory, LinkingChargesExactlyTheRecordsTheEmittersAsk)
{
    auto particles = linked(50000.0f);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 50000u * sizeof(SG::Particle));
    EXPECT_EQ(particles->getParticles().capacity(), 50000u) << "the records it holds are the ones charged";
    EXPECT_EQ(particles->chargedBytes(), Core::MemoryTotal::getHeld());
    for (int step = 0; step < 10; ++step)
        particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), 50000u);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 50000u * sizeof(SG::Particle)) << "steps charge nothing";
    particles = nullptr;
    m_root = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
}

TEST_F(ParticlesMemory, PastTheTotalASystemHoldsTheWholeRecordsTheRoomLeaves)
{
    // Room for 100 records and part of another, fewer than the reserve.
    m_rest.set(Core::MemoryTotal::getRoom() - 100 * sizeof(SG::Particle) - 50, "the rest");
    auto particles = linked(50000.0f);
    EXPECT_EQ(particles->getParticles().capacity(), 100u);
    EXPECT_EQ(Core::MemoryTotal::getRoom(), 50u) << "the part of a record is left";
    for (int step = 0; step < 10; ++step)
        EXPECT_NO_THROW(particles->step(0.1f));
    EXPECT_EQ(particles->getParticles().size(), 100u) << "as many as it holds, and no more";
    EXPECT_EQ(Core::MemoryTotal::getRoom(), 50u) << "steps charge nothing";

    // The writer takes the same whole records of the same room.
    std::vector<Writer::Charge> charges{Writer::Charge{1, "the rest", m_rest.getBytes()}};
    Writer::addNodeCharges(*particles, 1, charges);
    EXPECT_EQ(Writer::heldBytes(charges), Core::MemoryTotal::getHeld());
}

// Records charged to the package before count for nothing in the next: a
// link there whose room for them is refused keeps them, and holds no more.
TEST_F(ParticlesMemory, ARefusedReserveKeepsTheRecordsItHeld)
{
    auto particles = linked(100.0f);
    Core::ChargedArray<SG::Particle>& records = particles->getParticles();
    for (int i = 0; i < 1500; ++i) {
        SG::Particle record;
        record.position = Math::Vector3(static_cast<float>(i), 1.0f, 2.0f);
        records.push_back(record);
    }
    ASSERT_GT(records.capacity(), SG::Particles::kReservedRecords);

    Core::MemoryTotal::reset();
    m_rest.set(Core::MemoryTotal::getRoom() - 10 * sizeof(SG::Particle), "the rest");
    try {
        particles->link(m_root);
        ADD_FAILURE() << "room for 1,500 records taken from room for 10";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("particles \"smoke\""), std::string::npos) << error.what();
    }
    ASSERT_EQ(records.size(), 1500u) << "the records it held";
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].position != Math::Vector3(static_cast<float>(i), 1.0f, 2.0f)) {
            ADD_FAILURE() << "record " << i << " changed";
            break;
        }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), m_rest.getBytes()) << "a refused reserve holds nothing more";
}

// Linked again in a new package, a system that grew past its reserve and
// holds few records again takes the room it plans, not its old room beside it.
TEST_F(ParticlesMemory, ALinkInANewPackageChargesNotTheOldRoom)
{
    auto particles = linked(100.0f);
    Core::ChargedArray<SG::Particle>& records = particles->getParticles();
    for (std::size_t i = 0; i < 2 * SG::Particles::kReservedRecords; ++i)
        records.push_back(SG::Particle());
    records.erase(records.begin() + 50, records.end());
    ASSERT_GE(records.capacity(), 2 * SG::Particles::kReservedRecords);

    Core::MemoryTotal::reset();
    const std::uint64_t planned = SG::Particles::kReservedRecords * sizeof(SG::Particle);
    m_rest.set(Core::MemoryTotal::getRoom() - planned - sizeof(SG::Particle), "the rest");
    ASSERT_NO_THROW(particles->link(m_root));
    EXPECT_EQ(records.capacity(), SG::Particles::kReservedRecords);
    EXPECT_EQ(records.size(), 50u);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), m_rest.getBytes() + planned);
}

struct LimitCase {
    const char* name;
    float asked;
    // Reflection operators over a fan of `triangles`: each adds 1 + t / 8
    // units of work a record, so the record limit is 100,000 / the work.
    int reflections;
    int triangles;
    std::size_t records;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

// 16 reflections of 7,001 units each pass the 100,000 units a node holds:
// a limit of 0. One of 199 units and a record's own make 200: a limit of 500.
const LimitCase kLimits[] = {
    {"LimitZero", 5000.0f, 16, 56000, 0},
    {"LimitBelowTheReserve", 100.0f, 1, 1584, 500},
    {"AskingPastALimitBelowTheReserve", 5000.0f, 1, 1584, 500},
    {"AskingBelowTheReserve", 100.0f, 0, 0, SG::Particles::kReservedRecords},
    {"AskingAboveTheReserve", 3000.0f, 0, 0, 3000},
};

class ParticleLimits : public ParticlesMemory, public testing::WithParamInterface<LimitCase> {};

TEST_P(ParticleLimits, TheWritersFigureIsWhatThePlayerHolds)
{
    const LimitCase& c = GetParam();
    const Core::Ref<SG::Mesh> mesh = c.triangles > 0 ? NodeKinds::fan(c.triangles) : Core::Ref<SG::Mesh>();
    // The planes the reflections test against are the mesh's, made before.
    if (mesh)
        mesh->buildEdgePlanes();
    Core::MemoryTotal::reset();
    auto particles = linked(c.asked, c.reflections, mesh);
    ASSERT_EQ(particles->getRecordLimit() < SG::Particles::kReservedRecords, c.records < SG::Particles::kReservedRecords);
    EXPECT_EQ(particles->getParticles().capacity(), c.records);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), c.records * sizeof(SG::Particle));
    std::vector<Writer::Charge> charges;
    Writer::addNodeCharges(*particles, 1, charges);
    EXPECT_EQ(Writer::heldBytes(charges), Core::MemoryTotal::getHeld());
    particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), std::min<std::size_t>(c.records, static_cast<std::size_t>(c.asked)));
    EXPECT_EQ(Core::MemoryTotal::getHeld(), c.records * sizeof(SG::Particle)) << "a step charges nothing";
}

INSTANTIATE_TEST_SUITE_P(Limits, ParticleLimits, testing::ValuesIn(kLimits), TestSupport::CaseName());

}
