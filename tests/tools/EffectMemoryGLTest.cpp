// What the writer counts for an effect is what the effect charges: for
// every class EFX registers, at each size of its row (the effects' own
// memory walk goes through the same rows), the writer's count for a node
// given the values as the writer gives a description's, never initialised,
// is what the package's memory total holds once a node made from the same
// values is initialised; and the writer's count for a stored track's tree,
// charge by charge, is what reading the track holds.
#include "EffectMemoryRows.h"
#include "GeometryGLFixture.h"
#include "core/MemoryTotal.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using EffectMemoryRows::Setter;

// What the writer counts for the values: a fresh node given them as the
// writer gives them, never initialised.
std::uint64_t writerCount(const std::string& name, const std::vector<Setter>& values)
{
    const Core::Ref<Core::Streamable> twin = EffectMemoryRows::made(name, values, true);
    std::vector<Writer::Charge> charges;
    Writer::addNodeCharges(dynamic_cast<const Core::Node&>(*twin), 1, charges);
    return Writer::heldBytes(charges);
}

class WriterEffectMemory : public GeometryTest::MemoryGLFixture {
protected:
    // Gives the node the next values of its row and compares what the
    // writer counts for all given so far with what init holds. The
    // pictures and textures a row makes charge as they are read: the total
    // counts afresh after them, so that it holds the effect alone.
    void expectCounted(const std::string& name, const Setter& values, EFX::Node& node, const char* when)
    {
        if (values) {
            values(node);
            m_values.push_back(values);
        }
        const std::uint64_t counted = writerCount(name, m_values);
        Core::MemoryTotal::reset();
        node.init();
        EXPECT_EQ(counted, Core::MemoryTotal::getHeld()) << when << ": what the writer counts and init holds";
        node.release();
    }

    std::vector<Setter> m_values;
};

TEST_F(WriterEffectMemory, CountsWhatEveryClassCharges)
{
    const std::vector<std::string> names = EffectMemoryRows::effectClassNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto row = EffectMemoryRows::rows().find(name);
        // The effects' own walk fails on a class without a row.
        if (EffectMemoryRows::excluded().count(name) || row == EffectMemoryRows::rows().end())
            continue;
        m_values.clear();
        Core::Ref<Core::Streamable> walked = EffectMemoryRows::made(name, m_values);
        auto* node = dynamic_cast<EFX::Node*>(walked.get());
        ASSERT_NE(node, nullptr);
        expectCounted(name, row->second.size, *node, "sized");
        if (row->second.smaller)
            expectCounted(name, row->second.smaller, *node, "smaller");
        if (row->second.empty)
            expectCounted(name, row->second.empty, *node, "building nothing");
        node = nullptr;
        walked = nullptr;
        Core::MemoryTotal::reset();
    }
}

// Reading a track resource initialises its effects: the package holds what
// the writer counts for the tree that was stored (never initialised), each
// effect under its own name.
TEST_F(WriterEffectMemory, CountsWhatAReadTrackHoldsForItsTree)
{
    Core::Ref<EFX::Track> track = EffectMemoryRows::twoTunnels();
    std::ostringstream stored;
    EFX::TrackResource(track).write(stored);
    std::vector<Writer::Charge> charges;
    Writer::addTreeCharges(*track, 1, charges);
    track = nullptr;

    Core::MemoryTotal::reset();
    Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
    std::istringstream in(stored.str());
    resource->read(in);
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_EQ(charges[0].what, "tunnel effect \"tunnel 1\"");
    EXPECT_EQ(charges[1].what, "tunnel effect \"tunnel 2\"");
    EXPECT_EQ(Core::MemoryTotal::getHeld(), Writer::heldBytes(charges));
    resource = nullptr;
}

}
