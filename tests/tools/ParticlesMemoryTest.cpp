// The writer counts for a particle system what the system holds once
// linked: past the total, the whole records the same room leaves; within
// its record limit, what the system charges for the records its emitters
// ask or the reserve. The scene
// graph's own tests check that what the system holds is what it charges.
#include "ParticlesMemoryTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/particles/Particles.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using WriterParticlesMemory = ParticlesMemoryTest::Fixture;

// Its records yield to the room left: the writer takes as many whole ones.
TEST_F(WriterParticlesMemory, PastTheTotalTheWriterTakesTheWholeRecordsTheSystemHolds)
{
    auto particles = linkedPastTheTotal();
    std::vector<Writer::Charge> charges{Writer::Charge{1, "the rest", m_rest.getBytes()}};
    Writer::addNodeCharges(*particles, 1, charges);
    EXPECT_EQ(Writer::heldBytes(charges), Core::MemoryTotal::getHeld());
}

class WriterParticleLimits : public WriterParticlesMemory,
                             public testing::WithParamInterface<ParticlesMemoryTest::LimitCase> {};

TEST_P(WriterParticleLimits, TheWritersFigureIsWhatTheSystemCharges)
{
    auto particles = linkedAtLimit(GetParam());
    std::vector<Writer::Charge> charges;
    Writer::addNodeCharges(*particles, 1, charges);
    EXPECT_EQ(Writer::heldBytes(charges), particles->chargedBytes());
}

INSTANTIATE_TEST_SUITE_P(Limits, WriterParticleLimits, testing::ValuesIn(ParticlesMemoryTest::kLimits),
                         TestSupport::CaseName());

}
