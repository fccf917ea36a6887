// Every class the scene graph registers, made live as the player makes it
// (read from a package and linked), holds exactly what it says it charges;
// its frames (update and draw) charge nothing, and dropping the package
// gives it all back. Where the heap can be read, what it holds once live
// stays within its charge.
#include "GLTestEnv.h"
#include "NodeKindsTestSupport.h"
#include "SceneMemoryWalk.h"
#include "TestRenderer.h"
#include "core/MemoryTotal.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using SceneMemoryWalk::kSlack;
using SceneMemoryWalk::Libraries;
using SceneMemoryWalk::Live;
using SceneMemoryWalk::Row;
using SceneMemoryWalk::Sizes;

class SceneMemory : public NodeKinds::Fixture, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.resetStates();
    }
    void TearDown() override
    {
        SG::SceneLibrary::instance().clear();
        Libraries::clear();
        Core::MemoryTotal::reset();
        NodeKinds::Fixture::TearDown();
    }

    GLTest::TestRenderer renderer;
};

TEST_P(SceneMemory, HoldsWhatItChargesAndFramesChargeNothing)
{
    const Row& row = GetParam();
    ASSERT_TRUE(row.make) << row.name << " is registered by the scene graph but has no row in SceneMemoryWalk.h";
    Live live = row.make(SceneMemoryWalk::Counts{});
    const std::uint64_t held = Core::MemoryTotal::getHeld() - live.heldBefore;
    EXPECT_EQ(held, live.charged()) << "what it says it charges";
    switch (row.sizes) {
    case Sizes::Nothing:
        EXPECT_EQ(live.own(), 0u);
        break;
    case Sizes::Some:
        EXPECT_GT(live.own(), 0u);
        break;
    case Sizes::PastSlack:
        EXPECT_GT(live.own(), kSlack) << "the row's values size buffers past what the heap may hold beside them";
        break;
    }
    if (const std::optional<std::uint64_t> heap = liveHeapBytes(); heap && live.heapBefore) {
        EXPECT_LE(*heap, *live.heapBefore + held + kSlack) << "a buffer it holds uncharged";
    }

    for (const float t : {0.0f, 0.5f, 1.0f, 3.0f})
        live.frame(renderer, t);
    EXPECT_EQ(Core::MemoryTotal::getHeld() - live.heldBefore, held) << "frames charge nothing";

    live.resource = nullptr;
    SG::SceneLibrary::instance().clear();
    Libraries::clear();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "dropping the package gives it all back";
}

INSTANTIATE_TEST_SUITE_P(Registry, SceneMemory, testing::ValuesIn(SceneMemoryWalk::walk()),
                         [](const testing::TestParamInfo<Row>& param) { return param.param.name; });

}
