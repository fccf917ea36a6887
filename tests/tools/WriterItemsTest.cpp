#include "WriterTestSupport.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace {

// An enumeration of a real effect class set by its item's name. The
// classes' defaults ("src over", "depth") are not their first items, so a
// first item set here is chosen after another; the last items are the
// other edge. A row without an item is left at the class's default.
struct ItemRow {
    const char* effect;
    const char* className;
    const char* variable;
    const char* item;
    std::int32_t index;
    const char* expectedName;
    std::int32_t expectedValue;
};

const ItemRow kItemRows[] = {
    {"first mode", "BlocksEffect", "DrawMode", "src", 0, "src", 0},
    {"last mode", "BlocksEffect", "DrawMode", "exclusion", 26, "exclusion", 26},
    {"default mode", "BlocksEffect", "DrawMode", nullptr, 1, "src over", 1},
    {"no clear", "RenderTargetEffect", "ClearMask", "(none)", 0, "(none)", 0},
    {"every clear", "RenderTargetEffect", "ClearMask", "color, depth, stencil", 7, "color, depth, stencil", 7},
    {"default clear", "RenderTargetEffect", "ClearMask", nullptr, 2, "depth", 2},
};

class WriterItems : public WriterTest::Fixture {};

TEST_F(WriterItems, FirstAndLastItemsByNameReadBackFromThePackage)
{
    std::string show = "track 0 1\n";
    for (const ItemRow& row : kItemRows) {
        show += std::string("    ") + row.className + " \"" + row.effect + "\" 0 1\n";
        if (row.item)
            show += std::string("        ") + row.variable + " = \"" + row.item + "\"\n";
    }
    ASSERT_EQ(write(show), 0) << m_messages;

    const Core::Ref<Core::QBCFormat> package = readBack();
    auto* resource = dynamic_cast<EFX::TrackResource*>(package->find("track.efx").get());
    ASSERT_NE(resource, nullptr);
    const Core::Ref<EFX::Track> track = resource->getTrack();
    ASSERT_TRUE(track);
    ASSERT_EQ(track->getChildren().size(), std::size(kItemRows));
    for (std::size_t i = 0; i < std::size(kItemRows); ++i) {
        const ItemRow& row = kItemRows[i];
        auto& effect = dynamic_cast<EFX::Node&>(*track->getChildren()[i]);
        ASSERT_EQ(effect.getName(), row.effect);
        const auto* items = WriterTest::as<Core::EnumVariable>(effect.find(row.variable));
        ASSERT_NE(items, nullptr) << row.effect;
        EXPECT_EQ(items->currentIndex(), row.index) << row.effect;
        Core::EnumValue chosen;
        effect.evaluate(row.variable, 0.0f, &chosen);
        EXPECT_EQ(chosen.itemName(), row.expectedName) << row.effect;
        EXPECT_EQ(chosen.value(), row.expectedValue) << row.effect;
    }
}

}
