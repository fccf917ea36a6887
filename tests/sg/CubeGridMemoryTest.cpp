#include "NodeKindsTestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Package.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSide = SG::CubeGrid::kMaxResolution + 1;
constexpr std::uint64_t kLatticeBytes = kSide * kSide * kSide * (sizeof(float) + sizeof(Math::Vector3));
// A grid of the largest resolution in marching cubes: its lattice, the
// coordinates along a side and the vertex buffer its first render makes.
const std::uint64_t kGridBytes =
    kLatticeBytes + kSide * sizeof(float) + SG::CubeGrid::kSurfaceCapacity * SG::CubeGrid::kVertexFloats * sizeof(float);
// As many of them as the total holds.
const int kFitting = static_cast<int>(Core::MemoryTotal::kLimit / kGridBytes);

class CubeGridMemory : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        Core::MemoryTotal::reset();
    }

    // A package of one scene resource whose scene holds `count` grids of the
    // largest resolution. Each grid is built against a fresh total, so that
    // building them passes no limit.
    static std::string package(int count)
    {
        auto root = SceneTest::makeNode<SG::Group>("root");
        for (int i = 0; i < count; ++i) {
            auto grid = SceneTest::makeNode<SG::CubeGrid>("grid" + std::to_string(i));
            grid->setResolution(SG::CubeGrid::kMaxResolution);
            grid->setMode(0);
            root->addChild(grid);
            Core::MemoryTotal::reset();
        }
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("balls");
        scene->setRoot(root);
        SG::SceneLibrary::instance().clear();
        SG::SceneLibrary::instance().add(scene);
        Core::QBCFormat format;
        format.add(Core::Ref<Core::Resource>(new SG::SceneResource));
        std::ostringstream out;
        format.write(out);
        SG::SceneLibrary::instance().clear();
        Core::MemoryTotal::reset();
        return out.str();
    }

    static std::vector<Core::Ref<SG::CubeGrid>> readGrids()
    {
        std::vector<Core::Ref<SG::CubeGrid>> grids;
        for (const auto& scene : SG::SceneLibrary::instance().getScenes())
            for (const auto& child : scene->getRoot()->getChildren())
                if (auto* grid = dynamic_cast<SG::CubeGrid*>(child.get()))
                    grids.emplace_back(grid);
        return grids;
    }
};

TEST_F(CubeGridMemory, APackageOfGridsPastTheTotalIsRefusedNamingTheGrid)
{
    const std::string bytes = package(kFitting + 8);
    Core::QBCFormat format;
    std::istringstream in(bytes);
    try {
        format.read(in);
        FAIL() << "read a package of " << kFitting + 8 << " largest grids";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cube grid \"grid" + std::to_string(kFitting) + "\""),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "what the refused read made is gone, and its share with it";
}

TEST_F(CubeGridMemory, GridsWithinTheTotalReadWithoutFillingTheirLattices)
{
    const std::string bytes = package(kFitting);
    Core::QBCFormat format;
    std::istringstream in(bytes);
    format.read(in);
    const auto grids = readGrids();
    ASSERT_EQ(grids.size(), static_cast<std::size_t>(kFitting));
    EXPECT_EQ(Core::MemoryTotal::getHeld(), kFitting * kGridBytes);
    for (const auto& grid : grids) {
        EXPECT_EQ(grid->getCellsPerSide(), SG::CubeGrid::kMaxResolution);
        EXPECT_FALSE(grid->isLatticeFilled()) << grid->getName();
    }

    // Fading an empty field and building from it need no lattice either.
    SG::CubeGrid& grid = *grids.front();
    grid.preUpdate(0);
    std::vector<float> buffer(SG::CubeGrid::kVertexFloats * 24);
    EXPECT_EQ(grid.writeSurface(buffer.data(), 24), 0);
    EXPECT_FALSE(grid.isLatticeFilled());
    // A ball fills it, and adds as to any lattice.
    grid.setSize(2);
    grid.addBall({0, 0, 0}, 2, 0.5f);
    ASSERT_TRUE(grid.isLatticeFilled());
    const std::int32_t side = SG::CubeGrid::kMaxResolution + 1, middle = side / 2;
    EXPECT_EQ(grid.getPoint((middle * side + middle) * side + middle).value, 2.0f);
    EXPECT_EQ(grid.getPoint(0).value, 0.0f);
}

TEST_F(CubeGridMemory, EachPackageCountsFromNothing)
{
    const std::string bytes = package(kFitting / 2 + 1);
    Core::QBCFormat first, second;
    std::istringstream in(bytes);
    first.read(in);
    const auto kept = readGrids();
    // The first package's grids stay alive; the second counts only its own.
    std::istringstream again(bytes);
    second.read(again);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), (kFitting / 2 + 1) * kGridBytes);
}

// Every grid the registry makes is made before it is read: it holds nothing
// until its record sizes it, and then charges under its own name.
TEST_F(CubeGridMemory, AGridMadeHoldsNothingAndOneReadIsChargedUnderItsName)
{
    auto stored = SceneTest::makeNode<SG::CubeGrid>("small");
    stored->setResolution(1);
    stored->setMode(0);
    std::stringstream record;
    stored->write(record);
    stored = nullptr;
    Core::MemoryTotal::reset();

    // Less room than one vertex buffer.
    Core::MemoryCharge rest;
    rest.set(Core::MemoryTotal::getRoom() - SG::CubeGrid::bufferBytes(0) / 2, "the rest");
    Core::Ref<Core::Streamable> made;
    ASSERT_NO_THROW(made = Core::CreatorRegistry::instance().createByName("CubeGrid"));
    auto* grid = dynamic_cast<SG::CubeGrid*>(made.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), rest.getBytes()) << "a grid made charges nothing";
    EXPECT_EQ(grid->chargedBytes(), 0u);

    const std::uint64_t needed = SG::CubeGrid::latticeBytes(1) + 2 * sizeof(float) + SG::CubeGrid::bufferBytes(0);
    const std::string bytes = record.str();
    std::istringstream in(bytes);
    try {
        grid->read(in);
        ADD_FAILURE() << "a grid read past the total";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), Core::MemoryTotal::pastTheTotal("cube grid \"small\"", needed));
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), rest.getBytes()) << "a refused read holds nothing";

    rest.clear();
    std::istringstream again(bytes);
    grid->read(again);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), needed) << "its lattice, coordinates and vertex buffer";
    EXPECT_EQ(grid->chargedBytes(), needed);
}

TEST_F(CubeGridMemory, AChangedResolutionChargesItsNewLatticeInPlaceOfTheOld)
{
    SG::CubeGrid grid;
    grid.setMode(0);
    const std::uint64_t buffer = SG::CubeGrid::bufferBytes(0);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "nothing before the grid is sized";
    grid.setResolution(7);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 8u * 8u * 8u * (sizeof(float) + sizeof(Math::Vector3)) + 8u * sizeof(float) + buffer);
    grid.setResolution(SG::CubeGrid::kMaxResolution);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), kGridBytes);
    EXPECT_EQ(grid.chargedBytes(), kGridBytes);

    grid.setResolution(1);
    Core::MemoryCharge rest;
    rest.set(Core::MemoryTotal::getRoom(), "the rest");
    EXPECT_THROW(grid.setResolution(SG::CubeGrid::kMaxResolution), std::runtime_error);
    EXPECT_EQ(grid.getCellsPerSide(), 1) << "a refused lattice leaves the one before";
    EXPECT_EQ(grid.getPointCount(), 8);
}

// A grid sized for the package before holds nothing of this one's total: a
// lattice that does not fit in the room left is refused before the old one
// goes, whatever the old one was charged.
TEST_F(CubeGridMemory, AGridOfAnEarlierPackageRefusedALatticeKeepsItsOwn)
{
    SG::CubeGrid grid;
    grid.setMode(0);
    grid.setResolution(SG::CubeGrid::kMaxResolution);
    Core::MemoryTotal::reset();
    Core::MemoryCharge rest;
    rest.set(Core::MemoryTotal::getRoom() - kGridBytes / 2, "the rest");
    EXPECT_THROW(grid.setResolution(SG::CubeGrid::kMaxResolution - 1), std::runtime_error);
    EXPECT_EQ(grid.getCellsPerSide(), SG::CubeGrid::kMaxResolution) << "a refused lattice leaves the one before";
    const SG::GridPoint last = grid.getPoint(grid.getPointCount() - 1);
    EXPECT_FLOAT_EQ(last.position.x, grid.getSize() * 0.5f) << "its coordinates with it";
    EXPECT_EQ(Core::MemoryTotal::getHeld(), rest.getBytes());
}

}
