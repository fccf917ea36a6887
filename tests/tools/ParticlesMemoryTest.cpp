// A particle system holds what the writer counts for it: linked past the
// total, the whole records the same room leaves; within its record limit,
// the records its emitters ask or the reserve. No step throws or charges.
#include "NodeKindsTestSupport.h"
#include "ParticlesMemoryTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/particles/Particles.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <vector>

namespace {

using WriterParticlesMemory = ParticlesMemoryTest::Fixture;

TEST_F(WriterParticlesMemory, PastTheTotalASystemHoldsTheWholeRecordsTheRoomLeaves)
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

class ParticleLimits : public WriterParticlesMemory, public testing::WithParamInterface<LimitCase> {};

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
