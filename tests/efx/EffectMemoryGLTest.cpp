// Every class EFX registers, made as the player makes it from values that
// size it: init charges the package's memory total exactly what
// chargedBytes says, and what a node of the class given the same values
// quietly and never initialised says it would charge; frames (animate and
// draw) charge nothing, re-init with other sizes holds what they need, past
// the total init is refused naming the effect and all it needs, before it
// allocates anything, and release and the effect's end give everything
// back. Where the heap can be read, what the effect holds is at most what
// it charges and a little. A track read from its stream holds what its
// stored tree charges. The writer's tests compare its count with the same
// charges.
#include "EffectMemoryRows.h"
#include "GeometryGLFixture.h"
#include "HeapBytes.h"
#include "core/MemoryTotal.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/geometry/TunnelEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using EffectMemoryRows::Setter;
using EffectMemoryRows::SizedRow;
using GeometryTest::setInteger;
using GeometryTest::setString;

// What an effect holds beyond its charge: the object and its variables
// and the names its arrays charge under, a few KiB.
constexpr std::uint64_t kSlack = 16 * 1024;

// What a fresh node given the values quietly says it would charge, never
// initialised: what the writer adds up for a description's node.
std::uint64_t unreadCharge(const std::string& name, const std::vector<Setter>& values)
{
    const Core::Ref<Core::Streamable> twin = EffectMemoryRows::made(name, values, true);
    return dynamic_cast<const Core::Node&>(*twin).chargedBytes();
}

// What the nodes of the tree say they charge, never initialised.
std::uint64_t treeCharge(const Core::Node& node)
{
    std::uint64_t bytes = node.chargedBytes();
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        bytes += treeCharge(*child);
    return bytes;
}

class EffectMemory : public GeometryTest::MemoryGLFixture {
protected:
    // Frames over the whole range, as the player runs them.
    void frames(EFX::Node& node)
    {
        for (float t = 0.0f; t <= 10.0f; t += 5.0f) {
            node.update(t);
            node.render(renderer(), t);
        }
    }

    void expectCharged(EFX::Node& node, const char* when)
    {
        EXPECT_EQ(Core::MemoryTotal::getHeld(), node.chargedBytes()) << when;
        EXPECT_EQ(Core::MemoryTotal::getHeld(), m_unread) << when << ": what a node never initialised says";
    }

    // The pictures and textures a row makes charge as they are read: the
    // total counts afresh after them, so that it holds the effect alone. The
    // never-initialised figure is taken at the values given so far.
    void sizeAfresh(const std::string& name, const Setter& size, EFX::Node& node)
    {
        size(node);
        m_values.push_back(size);
        m_unread = unreadCharge(name, m_values);
        Core::MemoryTotal::reset();
    }

    void walk(const std::string& name, const SizedRow& row);

    // The values the walked node was given, in order, and what a node given
    // them and never initialised says it charges.
    std::vector<Setter> m_values;
    std::uint64_t m_unread = 0;
};

void EffectMemory::walk(const std::string& name, const SizedRow& row)
{
    m_values.clear();
    Core::Ref<Core::Streamable> walked = EffectMemoryRows::made(name, m_values);
    auto* node = dynamic_cast<EFX::Node*>(walked.get());
    ASSERT_NE(node, nullptr);
    if (row.size)
        sizeAfresh(name, row.size, *node);
    else
        m_unread = unreadCharge(name, m_values);
    Core::MemoryTotal::reset();
    node->init();
    const std::uint64_t charged = node->chargedBytes();
    if (row.size) {
        ASSERT_GE(charged, 3 * kSlack) << "the values must size the effect well past the slack";
    } else {
        EXPECT_EQ(charged, 0u);
    }
    expectCharged(*node, "init");

    frames(*node);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a frame charges nothing";
    node->init();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a re-init holds one share";
    node->release();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "release gives it all back";

    if (row.smaller) {
        sizeAfresh(name, row.smaller, *node);
        node->init();
        EXPECT_LT(node->chargedBytes(), charged);
        expectCharged(*node, "re-init at a smaller size");
        frames(*node);
        expectCharged(*node, "frames at a smaller size");
    }
    if (row.empty) {
        sizeAfresh(name, row.empty, *node);
        node->init();
        EXPECT_EQ(node->chargedBytes(), 0u);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "an init that builds nothing keeps nothing";
        EXPECT_EQ(m_unread, 0u) << "what a node never initialised says";
        frames(*node);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
    }
    if (row.size) {
        sizeAfresh(name, row.size, *node);
        node->release();
        Core::MemoryCharge others;
        others.set(Core::MemoryTotal::kLimit - charged + 1, "others");
        try {
            node->init();
            ADD_FAILURE() << "init passed the total";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), Core::MemoryTotal::pastTheTotal(node->chargeName(), charged));
        }
        EXPECT_EQ(Core::MemoryTotal::getHeld(), others.getBytes()) << "a refused init holds nothing";
        others.clear();
        node->init();
    }
    expectCharged(*node, "sized again");
    ASSERT_EQ(Core::MemoryTotal::getHeld(), charged);

    const std::optional<std::uint64_t> live = liveHeapBytes();
    node = nullptr;
    walked = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "the effect's end gives it all back";
    const std::optional<std::uint64_t> gone = liveHeapBytes();
    if (live && gone) {
        EXPECT_LE(static_cast<std::int64_t>(*live) - static_cast<std::int64_t>(*gone),
                  static_cast<std::int64_t>(charged + kSlack))
            << "the effect holds what it does not charge";
    }
}

TEST_F(EffectMemory, EveryClassChargesWhatItHolds)
{
    const std::vector<std::string> names = EffectMemoryRows::effectClassNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (EffectMemoryRows::excluded().count(name))
            continue;
        const auto row = EffectMemoryRows::rows().find(name);
        if (row == EffectMemoryRows::rows().end()) {
            ADD_FAILURE() << name << " is registered, but neither sized in EffectMemoryRows.h nor excluded";
            continue;
        }
        walk(name, row->second);
    }
}

// Reading a track resource initialises its effects: the package holds what
// the stored tree (never initialised) says it charges, frames charge
// nothing, and the resource's end gives it back.
TEST_F(EffectMemory, AReadTrackHoldsWhatItsTreeCharges)
{
    Core::Ref<EFX::Track> track = EffectMemoryRows::twoTunnels();
    std::ostringstream stored;
    EFX::TrackResource(track).write(stored);
    const std::uint64_t charged = treeCharge(*track);
    ASSERT_GE(charged, 2 * 64 * 64 * 48u) << "each tunnel's vertices at least";
    track = nullptr;

    Core::MemoryTotal::reset();
    Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
    std::istringstream in(stored.str());
    resource->read(in);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged);
    for (float t = 0.0f; t <= 10.0f; t += 5.0f) {
        resource->getTrack()->update(t);
        resource->getTrack()->render(renderer(), t);
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a frame charges nothing";
    resource = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
}

// The tunnel the total refuses allocates nothing: the message names it and
// all it needs, its vertices and its indices together.
TEST_F(EffectMemory, ATunnelPastTheTotalIsRefusedByName)
{
    Core::Ref<EFX::TunnelEffect> tunnel(new EFX::TunnelEffect);
    tunnel->setName("t");
    setString(*tunnel, "Texture", "grid");
    setInteger(*tunnel, "Rows", 512);
    setInteger(*tunnel, "Cols", 256);
    GeometryTest::addGridTexture("grid");
    Core::MemoryTotal::reset();
    Core::MemoryCharge others;
    others.set(Core::MemoryTotal::kLimit - 4 * 1024 * 1024, "others");
    try {
        tunnel->init();
        ADD_FAILURE() << "init passed the total";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tunnel effect \"t\" needs 8 MiB, past the package's 1024 MiB of memory");
    }
    EXPECT_TRUE(tunnel->getVertices().empty());
    EXPECT_EQ(Core::MemoryTotal::getHeld(), others.getBytes());
}

}
