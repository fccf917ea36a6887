/*
 * Checks when a terrain controller makes its terrain rebuild, what it does with its defaults, and
 * how linking accounts for memory. The controller's Scale and PatchSize variables are compared
 * with the terrain's own values during update(); a difference rebuilds the terrain, which empties
 * its triangles, and that emptiness is what the tests look for. Triangles therefore have to be
 * built by hand before an update whose effect is to be seen. The link test fills the shared memory
 * total first, so it resets that total at both ends.
 */
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "params/Variable.h"
#include "img/Image.h"
#include "sg/Classes.h"
#include "sg/controllers/TerrainController.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// 17 x 17, heights rising along x.
Core::Ref<Img::Image2D> hills()
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot stand in a
    // function with a result. The largest height, 160, still fits one byte.
    EXPECT_TRUE(image->allocate(17, 17, Img::PixelFormat::Luminance));
    for (std::int32_t y = 0; y < 17; ++y)
        for (std::int32_t x = 0; x < 17; ++x)
            image->setPixel(x, y, static_cast<std::uint32_t>(10 * x));
    return image;
}

void setScale(SG::Controller& c, const Math::Vector3& scale)
{
    // The cast to a reference throws std::bad_cast when the variable has another type, which fails
    // the test instead of writing to the wrong thing.
    dynamic_cast<Core::Vector3Variable&>(*c.find("Scale")).setValue(scale);
}

void setPatchSize(SG::Controller& c, std::int32_t size)
{
    auto& patchSize = dynamic_cast<Core::EnumVariable&>(*c.find("PatchSize"));
    // The item is added before it is selected because sizes such as 10 or 513 are not in the
    // controller's list. For 9 or 17 this leaves two items of equal value, and the selected value
    // is the same with either.
    patchSize.addItem("PATCH_SIZE_OTHER", size);
    patchSize.selectByValue(size);
}

struct RebuildCase {
    std::string name;
    // Sets the controller's variables against the terrain's scale (1, 32/255, 1) and patch size 9.
    std::function<void(SG::Controller&)> setUp;
    bool rebuilds;
    // Expected after the first update; 0 stands for a terrain left without patches.
    std::int32_t patchesPerSide;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RebuildCase; otherwise failures print the raw bytes of the parameter.
void PrintTo(const RebuildCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class TerrainRebuild : public testing::TestWithParam<RebuildCase> {};

// A rebuild clears the terrain's triangles; the controller rebuilds only on
// an exact difference, once.
TEST_P(TerrainRebuild, OnlyWhenScaleOrPatchSizeDiffer)
{
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->build(hills());
    ASSERT_EQ(terrain->getPatchesPerSide(), 2);
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    terrain->addController(controller);
    // Both variables are first made equal to the terrain's values, so that whatever the case
    // changes next is the only difference the controller can find.
    setScale(*controller, terrain->getScale());
    setPatchSize(*controller, 9);
    GetParam().setUp(*controller);

    terrain->buildIndices();
    ASSERT_FALSE(terrain->getIndices().empty());
    terrain->update(0.0f);
    EXPECT_EQ(terrain->getIndices().empty(), GetParam().rebuilds);
    EXPECT_EQ(terrain->getPatchesPerSide(), GetParam().patchesPerSide);

    terrain->buildIndices();
    // Cases that end with no patches have no triangles to build, so the second check holds for
    // them without proving anything; for the others a second rebuild would show as an emptied
    // list.
    const bool built = !terrain->getIndices().empty();
    terrain->update(1.0f);
    EXPECT_EQ(terrain->getIndices().empty(), !built) << "the next frame finds nothing to rebuild";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerrainRebuild,
    testing::Values(
        RebuildCase{"SameScaleAndPatchSize", [](SG::Controller&) {}, false, 2},
        RebuildCase{"LastBitOfTheHeightScale",
                    [](SG::Controller& c) {
                        // One representable step above 32/255, which a comparison with a tolerance
                        // would miss.
                        setScale(c, {1.0f, std::nextafter(32.0f / 255.0f, 1.0f), 1.0f});
                    },
                    true, 2},
        RebuildCase{"LastBitOfTheSpacing",
                    [](SG::Controller& c) {
                        setScale(c, {1.0f, 32.0f / 255.0f, std::nextafter(1.0f, 0.0f)});
                    },
                    true, 2},
        RebuildCase{"OtherPatchSize", [](SG::Controller& c) { setPatchSize(c, 17); }, true, 1},
        RebuildCase{"NaNScaleOnce",
                    [](SG::Controller& c) {
                        // NaN is unequal even to itself, so comparing it with the terrain's scale
                        // would report a difference every frame; the second update shows that it
                        // rebuilds once only.
                        setScale(c, {1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f});
                    },
                    true, 2},
        RebuildCase{"PatchSizeNotAPowerOfTwoPlusOneLeavesItUnbuilt", [](SG::Controller& c) { setPatchSize(c, 10); },
                    true, 0},
        RebuildCase{"PatchSizeOne", [](SG::Controller& c) { setPatchSize(c, 1); }, true, 0},
        RebuildCase{"PatchSizeBeyondTheList", [](SG::Controller& c) { setPatchSize(c, 513); }, true, 0}),
    TestSupport::CaseName());

TEST(TerrainControllerDefaults, SeventeenSelectedScaleZeroAndNothingOnOtherOwners)
{
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    EXPECT_EQ(controller->getTypeName(), "TerrainCtrl");
    const auto& patchSize = dynamic_cast<const Core::EnumVariable&>(*controller->find("PatchSize"));
    ASSERT_EQ(patchSize.items().size(), 6u);
    EXPECT_EQ(patchSize.items()[0].name, "PATCH_SIZE_9");
    EXPECT_EQ(patchSize.items()[5].value, 257);
    EXPECT_EQ(patchSize.currentValue(), 17);

    // Defaults differ from the terrain's own: the first frame rebuilds.
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->build(hills());
    terrain->addController(controller);
    // The selected 17 gives (17 - 1) / (17 - 1) = 1 patch a side, and the zero scale is applied as
    // it stands.
    terrain->update(0.0f);
    EXPECT_EQ(terrain->getPatchSize(), 17);
    EXPECT_EQ(terrain->getScale(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(terrain->getPatchesPerSide(), 1);

    Core::Ref<SG::Model> model(new SG::Model);
    Core::Ref<SG::TerrainController> other(new SG::TerrainController);
    model->addController(other);
    // Had the controller acted on this owner, its default scale of zero would have replaced the
    // model's 1, 1, 1.
    model->update(0.0f);
    EXPECT_EQ(model->getScale(), Math::Vector3(1, 1, 1));
}

// A link whose room would pass the total is refused as a whole, naming the
// controller and all the room it adds, as the writer counts it; none of the
// terrain's arrays grows.
TEST(TerrainControllerLink, PastTheTotalIsRefusedWholeAndGrowsNothing)
{
    SG::registerClasses();
    Core::MemoryTotal::reset();
    // 25 pixels wide: one patch of 17, nine of 9, and their triangles.
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    ASSERT_TRUE(image->allocate(25, 25, Img::PixelFormat::Luminance));
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setName("ground");
    terrain->setPatchSize(17);
    terrain->build(image);
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    setPatchSize(*controller, 9);
    terrain->addController(controller);
    // Asked before linking, while the terrain still has patches of 17. Going to 9 adds 9 - 1 = 8
    // patches and 576 - 256 = 320 quads, of 6 four-byte indices each: 7680 bytes. The vertices
    // stay one per pixel and add nothing.
    const std::uint64_t growth = controller->chargedBytes();
    ASSERT_EQ(growth, 8 * sizeof(SG::TerrainPatch) + (9 * 8 * 8 - 16 * 16) * 6 * 4) << "patches and indices grow";

    // Room for the patches' growth alone.
    Core::MemoryCharge rest;
    // Leaves just enough for the first part of the growth, so a link that charged patches and
    // indices one after the other would get halfway before failing.
    rest.set(Core::MemoryTotal::getRoom() - 8 * sizeof(SG::TerrainPatch), "the rest");
    const std::uint64_t held = Core::MemoryTotal::getHeld();
    // Capacities, not sizes: a reserve() made before the refusal would leave the sizes unchanged.
    const std::size_t patches = terrain->getPatches().capacity(), indices = terrain->getIndices().capacity();
    try {
        controller->link(terrain);
        ADD_FAILURE() << "linked past the total";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), Core::MemoryTotal::pastTheTotal("terrain controller \"ground\"", growth));
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), held);
    EXPECT_EQ(terrain->getPatches().capacity(), patches);
    EXPECT_EQ(terrain->getIndices().capacity(), indices);

    const std::uint64_t restBytes = rest.getBytes();
    rest.clear();
    // The same link succeeds once there is room, so the refusal left the controller and terrain
    // usable, and exactly the announced growth is charged.
    controller->link(terrain);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), held - restBytes + growth);
    Core::CreatorRegistry::destroyInstance();
    Core::MemoryTotal::reset();
}

}
