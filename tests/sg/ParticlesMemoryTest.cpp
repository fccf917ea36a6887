// A particle system's records are charged when its emitters are linked, at
// what they ask; it holds exactly the records charged, and no step charges.
// Past the total it holds the whole records the room leaves; within its
// record limit, the records its emitters ask or the reserve. A link whose
// room is refused keeps the records it held, and a link in a new package
// charges what it plans, not its old room.
#include "ParticlesMemoryTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using ParticlesMemory = ParticlesMemoryTest::Fixture;
using ParticlesMemoryTest::kPartOfARecord;
using ParticlesMemoryTest::kRecordsInTheRoom;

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
    auto particles = linkedPastTheTotal();
    EXPECT_EQ(particles->getParticles().capacity(), kRecordsInTheRoom);
    EXPECT_EQ(Core::MemoryTotal::getRoom(), kPartOfARecord) << "the part of a record is left";
    for (int step = 0; step < 10; ++step)
        EXPECT_NO_THROW(particles->step(0.1f));
    EXPECT_EQ(particles->getParticles().size(), kRecordsInTheRoom) << "as many as it holds, and no more";
    EXPECT_EQ(Core::MemoryTotal::getRoom(), kPartOfARecord) << "steps charge nothing";
}

class ParticleLimits : public ParticlesMemory, public testing::WithParamInterface<ParticlesMemoryTest::LimitCase> {};

TEST_P(ParticleLimits, ASystemHoldsTheRecordsItsLimitAndItsEmittersLeave)
{
    const ParticlesMemoryTest::LimitCase& c = GetParam();
    auto particles = linkedAtLimit(c);
    ASSERT_EQ(particles->getRecordLimit() < SG::Particles::kReservedRecords,
              c.records < SG::Particles::kReservedRecords);
    EXPECT_EQ(particles->getParticles().capacity(), c.records);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), c.records * sizeof(SG::Particle));
    EXPECT_EQ(particles->chargedBytes(), Core::MemoryTotal::getHeld());
    particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), std::min<std::size_t>(c.records, static_cast<std::size_t>(c.asked)));
    EXPECT_EQ(Core::MemoryTotal::getHeld(), c.records * sizeof(SG::Particle)) << "a step charges nothing";
}

INSTANTIATE_TEST_SUITE_P(Limits, ParticleLimits, testing::ValuesIn(ParticlesMemoryTest::kLimits),
                         TestSupport::CaseName());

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

}
