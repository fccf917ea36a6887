// The writer counts for every class the scene graph registers what the
// class charges once the player has made it live (read from a package and
// linked): the writer takes the same values made and stored, never read,
// linked or initialised. The scene graph's own walk over the same rows
// checks that what each holds is what it charges.
#include "GLTestEnv.h"
#include "NodeKindsTestSupport.h"
#include "SceneMemoryWalk.h"
#include "core/MemoryTotal.h"
#include "sg/mesh/Mesh.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using SceneMemoryWalk::Libraries;
using SceneMemoryWalk::Live;
using SceneMemoryWalk::Row;

// The writer's figures for what a row made.
SceneMemoryWalk::Counts writerCounts()
{
    SceneMemoryWalk::Counts counts;
    counts.scene = [](const SG::Scene& scene) {
        std::vector<Writer::Charge> charges;
        Writer::addSceneCharges(scene, 1, charges);
        return Writer::heldBytes(charges);
    };
    counts.mesh = [](const SG::Mesh& mesh) {
        std::vector<Writer::Charge> charges;
        Writer::addMeshCharges(mesh, 1, charges);
        return Writer::heldBytes(charges);
    };
    counts.node = [](const Core::Node& node) {
        std::vector<Writer::Charge> charges;
        Writer::addNodeCharges(node, 1, charges);
        return Writer::heldBytes(charges);
    };
    return counts;
}

class WriterSceneMemory : public NodeKinds::Fixture, public testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        SG::SceneLibrary::instance().clear();
        Libraries::clear();
        Core::MemoryTotal::reset();
        NodeKinds::Fixture::TearDown();
    }
};

TEST_P(WriterSceneMemory, TheWriterCountsWhatItCharges)
{
    const Row& row = GetParam();
    ASSERT_TRUE(row.make) << row.name << " is registered by the scene graph but has no row in SceneMemoryWalk.h";
    const Live live = row.make(writerCounts());
    EXPECT_EQ(live.counted, live.charged()) << "what the writer counts for what it charges";
}

INSTANTIATE_TEST_SUITE_P(Registry, WriterSceneMemory, testing::ValuesIn(SceneMemoryWalk::walk()),
                         [](const testing::TestParamInfo<Row>& param) { return param.param.name; });

}
