// What a scene's classes charge is named after the class and the name, a
// controller's after the node it is read into; a charge made when the scene
// is linked comes after every charge of its read; the sizes a setter
// changes are charged anew, and a setter whose room would pass the total
// keeps the value before.
#include "NodeKindsTestSupport.h"
#include "SceneMemoryTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/controllers/MorphController.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SceneMemoryTest::addArmSkinnedTo;
using SceneMemoryTest::addWeightedBone;
using SceneMemoryTest::arm;
using SceneMemoryTest::readRefusal;
using SceneTest::makeNode;
using SceneMemory = SceneMemoryTest::Fixture;

struct NamedCase {
    const char* name;
    // The scene's root gets what the case stores.
    std::function<void(SG::Node& root)> build;
    const char* message;
};

void PrintTo(const NamedCase& c, std::ostream* out)
{
    *out << c.name;
}

const NamedCase kNamed[] = {
    {"ABonesWeights",
     [](SG::Node& root) { addWeightedBone(root, "elbow"); },
     "bone \"elbow\" needs 1 KiB, past the package's 1024 MiB of memory"},
    // A controller's stream comes before its node is its owner.
    {"ASkinsBoneNames",
     [](SG::Node& root) {
         auto bone = makeNode<SG::Bone>("elbow");
         root.addChild(bone);
         addArmSkinnedTo(root, bone, false);
     },
     "skin controller \"arm\" needs 1 KiB, past the package's 1024 MiB of memory"},
    {"AMorphsTargets",
     [](SG::Node& root) {
         auto model = arm();
         Core::Ref<SG::MorphController> morph(new SG::MorphController);
         model->addController(morph);
         morph->addTarget(model->getMesh());
         root.addChild(model);
     },
     "morph controller \"arm\" needs 1 KiB, past the package's 1024 MiB of memory"},
    {"APipesBuffers",
     [](SG::Node& root) {
         auto pipe = makeNode<SG::Pipe>("tube");
         pipe->setTimes(0.0f, 1.0f);
         root.addChild(pipe);
     },
     "pipe \"tube\" needs 2 KiB, past the package's 1024 MiB of memory"},
    // Its lattice and the vertex buffer of cubes, charged as it is read.
    {"ACubeGridsLatticeAndBuffer",
     [](SG::Node& root) {
         auto grid = makeNode<SG::CubeGrid>("balls");
         grid->setResolution(1);
         root.addChild(grid);
     },
     "cube grid \"balls\" needs 2 MiB, past the package's 1024 MiB of memory"},
};

class SceneChargeNames : public SceneMemory, public testing::WithParamInterface<NamedCase> {};

TEST_P(SceneChargeNames, AReadPastTheTotalIsRefusedNamingClassAndName)
{
    const NamedCase& c = GetParam();
    auto root = makeNode<SG::Group>("root");
    c.build(*root);
    const std::string stored = SceneTest::storeScene(root, "named");
    root = nullptr;
    Core::MemoryTotal::reset();
    fillTheTotal();
    EXPECT_EQ(readRefusal(stored), c.message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SceneChargeNames, testing::ValuesIn(kNamed), TestSupport::CaseName());

class SceneLastCharge : public SceneMemory, public testing::WithParamInterface<SceneMemoryTest::LastChargeCase> {
protected:
    // The case's scene stored over a mesh library made anew, so that every
    // read of it charges the same, in a new package.
    std::string stored()
    {
        m_rest.clear();
        SG::SceneLibrary::instance().clear();
        MeshTest::clearMeshLibrary();
        auto root = makeNode<SG::Group>("root");
        GetParam().build(*root);
        const std::string bytes = SceneTest::storeScene(root, "last");
        root = nullptr;
        Core::MemoryTotal::reset();
        return bytes;
    }
};

// With room for all the read charges it fits the total exactly; with room
// for all but its last byte the last charge, made when the scene is linked,
// is refused with its class, name and size, and nothing more is held.
TEST_P(SceneLastCharge, WithRoomForAllButOneByteTheReadRefusesItsLastCharge)
{
    const SceneMemoryTest::LastChargeCase& c = GetParam();
    // What a read of it holds while its resource lasts.
    std::uint64_t needed = 0;
    {
        const std::string bytes = stored();
        SG::SceneResource resource;
        std::istringstream in(bytes);
        resource.read(in);
        needed = Core::MemoryTotal::getHeld();
    }
    ASSERT_GT(needed, 0u);
    {
        const std::string bytes = stored();
        m_rest.set(Core::MemoryTotal::kLimit - needed, "the rest");
        SG::SceneResource resource;
        std::istringstream in(bytes);
        ASSERT_NO_THROW(resource.read(in)) << "room for all it charges";
        EXPECT_EQ(Core::MemoryTotal::getHeld(), Core::MemoryTotal::kLimit);
    }

    const std::string bytes = stored();
    m_rest.set(Core::MemoryTotal::kLimit - needed + 1, "the rest");
    SG::SceneResource resource;
    const std::string refusal = SceneMemoryTest::readRefusal(resource, bytes);
    const std::string named = std::string(c.last) + " needs ";
    ASSERT_EQ(refusal.rfind(named, 0), 0u) << refusal;
    EXPECT_TRUE(std::regex_match(refusal.substr(named.size()),
                                 std::regex("[0-9]+ KiB, past the package's 1024 MiB of memory")))
        << refusal;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), m_rest.getBytes()) << "a refused read holds nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SceneLastCharge, testing::ValuesIn(SceneMemoryTest::kLastCharges),
                         TestSupport::CaseName());

// A mesh named after its arrays were charged names their growth by its name.
TEST_F(SceneMemory, AMeshsGrowthPastTheTotalNamesItsLatestName)
{
    SG::Mesh mesh;
    mesh.addVertex(MeshTest::vertex(0, 0, 0));
    mesh.addTriangle(MeshTest::triangle(0, 0, 0));
    mesh.setName("cube.msh");
    fillTheTotal();
    for (const std::function<void()>& grow : std::vector<std::function<void()>>{
             [&mesh] { mesh.addVertex(MeshTest::vertex(1, 0, 0)); },
             [&mesh] { mesh.addTriangle(MeshTest::triangle(0, 0, 0)); }}) {
        try {
            grow();
            ADD_FAILURE() << "grew past the total";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("mesh \"cube.msh\" needs", 0), 0u) << error.what();
        }
    }
}

struct SetterCase {
    const char* name;
    // A node made in code at its first sizes.
    std::function<Core::Ref<SG::Node>()> make;
    // Sizes it anew: larger when `larger`, else smaller.
    std::function<void(SG::Node&, bool larger)> resize;
    // What it reads back of its sizes, to see a refused setter kept them.
    std::function<std::int64_t(const SG::Node&)> size;
};

void PrintTo(const SetterCase& c, std::ostream* out)
{
    *out << c.name;
}

const SetterCase kSetters[] = {
    {"PipeRate", [] { auto pipe = makeNode<SG::Pipe>("tube"); pipe->setTimes(0.0f, 10.0f); return Core::Ref<SG::Node>(pipe); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::Pipe&>(node).setRate(larger ? 400 : 2); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::Pipe&>(node).getRate()); }},
    {"PipeSegments", [] { auto pipe = makeNode<SG::Pipe>("tube"); pipe->setTimes(0.0f, 10.0f); return Core::Ref<SG::Node>(pipe); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::Pipe&>(node).setSegments(larger ? 4096 : 3); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::Pipe&>(node).getSegments()); }},
    {"RibbonSegments", [] { return Core::Ref<SG::Node>(makeNode<SG::Ribbon>("strip")); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::Ribbon&>(node).setSegments(larger ? 8191 : 1); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::Ribbon&>(node).getSegments()); }},
    {"RibbonLength", [] { return Core::Ref<SG::Node>(makeNode<SG::Ribbon>("strip")); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::Ribbon&>(node).setLength(larger ? 4000.0f : 1.0f); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::Ribbon&>(node).getLength()); }},
    {"SplineMeshCount", [] { return Core::Ref<SG::Node>(makeNode<SG::SplineMesh>("row")); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::SplineMesh&>(node).setCount(larger ? 65536 : 2); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::SplineMesh&>(node).getCount()); }},
    {"CubeGridResolution", [] { return Core::Ref<SG::Node>(makeNode<SG::CubeGrid>("grid")); },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::CubeGrid&>(node).setResolution(larger ? 96 : 4); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::CubeGrid&>(node).getCellsPerSide()); }},
    // The buffer's room is charged once the grid is sized.
    {"CubeGridMode",
     [] {
         auto grid = makeNode<SG::CubeGrid>("grid");
         grid->setResolution(1);
         return Core::Ref<SG::Node>(grid);
     },
     [](SG::Node& node, bool larger) { dynamic_cast<SG::CubeGrid&>(node).setMode(larger ? 1 : 0); },
     [](const SG::Node& node) { return std::int64_t(dynamic_cast<const SG::CubeGrid&>(node).getMode()); }},
};

class SceneSetters : public SceneMemory, public testing::WithParamInterface<SetterCase> {};

TEST_P(SceneSetters, ChargeTheNewSizesInPlaceOfTheOld)
{
    const SetterCase& c = GetParam();
    const Core::Ref<SG::Node> node = c.make();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), node->chargedBytes()) << "made in code";
    c.resize(*node, false);
    const std::uint64_t smaller = node->chargedBytes();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), smaller);
    c.resize(*node, true);
    EXPECT_GT(node->chargedBytes(), smaller);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), node->chargedBytes()) << "the larger sizes";
    c.resize(*node, false);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), smaller) << "and back: the room past them given back";

    const std::int64_t before = c.size(*node);
    fillTheTotal();
    EXPECT_THROW(c.resize(*node, true), std::runtime_error);
    EXPECT_EQ(c.size(*node), before) << "a refused size leaves the one before";
    EXPECT_EQ(Core::MemoryTotal::getHeld(), smaller + m_rest.getBytes());
    EXPECT_EQ(node->chargedBytes(), smaller);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SceneSetters, testing::ValuesIn(kSetters), TestSupport::CaseName());

}
