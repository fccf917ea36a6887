/*
 * Checks how an effect's draw mode travels from its "DrawMode" enumeration to the integer that
 * drawing uses. The enumeration holds named items, one of them current; init copies the current
 * item's value into the effect, where getDrawMode reads it, and needsSecondPass decides from that
 * integer alone. A selection therefore has no effect on the mode until the next init. The tests
 * follow this path with the declared items, with a replaced enumeration and with an effect read
 * from a stream.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "efx/Effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The index is the mode's value: "src" is 0, "src over" 1 and "exclusion" 26, so the order matters
// as much as the names.
const char* const kModeNames[] = {
    "src",         "src over",   "dst over",    "src in",           "dst in",
    "multiply",    "screen",     "darken",      "lighten",          "additive",
    "subtractive", "invert",     "inverse subtract", "opaque",      "dst",
    "src out",     "dst out",    "src atop",    "dst atop",         "xor",
    "overlay",     "color dodge", "color burn", "hard light",       "soft light",
    "difference",  "exclusion",
};

// Stores "DrawMode" in init, as drawing effects do.
class ModeEffect : public EFX::Effect {
public:
    void init() override { initDrawMode(); }
    void release() override {}
};

Core::EnumVariable& drawModeOf(EFX::Node& node)
{
    return dynamic_cast<Core::EnumVariable&>(*node.find("DrawMode"));
}

class EFXEffect : public EffectTest::Fixture {};

TEST_F(EFXEffect, DrawModeHasTheItemsInValueOrderAndSrcOverCurrent)
{
    const Core::Ref<ModeEffect> effect(new ModeEffect);
    const Core::EnumVariable& mode = drawModeOf(*effect);
    EXPECT_EQ(mode.description(), "drawing modes");
    EXPECT_TRUE(mode.isConstant());
    EXPECT_TRUE(mode.isHidden());
    EXPECT_FALSE(mode.reinitOnChange());
    // Asserted, not just expected, because the loop below indexes the items up to 26.
    ASSERT_EQ(mode.items().size(), 27u);
    for (std::int32_t i = 0; i < 27; ++i) {
        EXPECT_EQ(mode.items()[static_cast<std::size_t>(i)].name, kModeNames[i]);
        EXPECT_EQ(mode.items()[static_cast<std::size_t>(i)].value, i);
        EXPECT_STREQ(EFX::Effect::drawModeName(i), kModeNames[i]);
    }
    EXPECT_EQ(mode.currentItem()->name, "src over");
    EXPECT_EQ(mode.currentValue(), 1);
    EXPECT_EQ(EFX::Effect::drawModeName(-1), nullptr);
    EXPECT_EQ(EFX::Effect::drawModeName(27), nullptr);
    // Before init the stored mode is still 0, although the current item's value is already 1.
    EXPECT_EQ(effect->getDrawMode(), 0);
}

TEST_F(EFXEffect, InitStoresTheSelectedItemsValue)
{
    const Core::Ref<ModeEffect> effect(new ModeEffect);
    effect->init();
    EXPECT_EQ(effect->getDrawMode(), 1);
    drawModeOf(*effect).selectByName("exclusion");
    // Selecting alone changes nothing here, as the variable does not ask for a re-init; the init
    // below brings the mode to 26.
    EXPECT_EQ(effect->getDrawMode(), 1);
    effect->init();
    EXPECT_EQ(effect->getDrawMode(), 26);
}

// A stored enumeration may carry any item values; they become the mode as
// they are, and such a mode has no second pass.
TEST_F(EFXEffect, StoredItemValuesOutsideTheTablesBecomeTheMode)
{
    const Core::Ref<ModeEffect> effect(new ModeEffect);
    Core::Ref<Core::EnumVariable> stored(new Core::EnumVariable);
    stored->addItem("odd", 99);
    stored->addItem("negative", INT_MIN);
    // Takes the place of the declared variable of that name, so init reads 99 or INT_MIN from
    // these items.
    effect->add("DrawMode", stored, "drawing modes");
    for (const auto& [item, value] : std::vector<std::pair<std::string, std::int32_t>>{
             {"odd", 99}, {"negative", INT_MIN}}) {
        stored->selectByName(item);
        effect->init();
        EXPECT_EQ(effect->getDrawMode(), value);
        EXPECT_FALSE(EFX::Node::needsSecondPass(effect->getDrawMode()));
    }
}

TEST_F(EFXEffect, StoredEffectWithoutDrawModeKeepsTheDeclaredOne)
{
    std::string stored;
    TestSupport::appendString(stored, "ModeEffect");
    TestSupport::appendString(stored, "plain");
    TestSupport::appendU32(stored, 0);
    TestSupport::appendU32(stored, 0);
    TestSupport::appendF32(stored, 0.0f);
    TestSupport::appendF32(stored, 1.0f);
    // Must come before the read, and under the same name the bytes begin with, so that the reader
    // can make the class.
    Core::CreatorRegistry::instance().registerClass<ModeEffect>("ModeEffect");
    const auto effect = EffectTest::readStreamed<ModeEffect>(stored);
    EXPECT_EQ(drawModeOf(*effect).currentValue(), 1);
    EXPECT_EQ(drawModeOf(*effect).items().size(), 27u);
    effect->init();
    EXPECT_EQ(effect->getDrawMode(), 1);
}

TEST(EFXDrawModes, SecondPassExactlyForTheSevenTwoPassModes)
{
    // By name: screen, overlay, color dodge, color burn, hard light, soft light and exclusion.
    // Difference, 25, lies between two of them but needs one pass.
    const std::set<std::int32_t> twoPass = {6, 20, 21, 22, 23, 24, 26};
    // Runs two values past each end of 0 to 26, so that unknown modes are also seen to need no
    // second pass.
    for (std::int32_t mode = -2; mode <= 28; ++mode)
        EXPECT_EQ(EFX::Node::needsSecondPass(mode), twoPass.count(mode) == 1) << "mode " << mode;
    EXPECT_FALSE(EFX::Node::needsSecondPass(INT_MIN));
    EXPECT_FALSE(EFX::Node::needsSecondPass(INT_MAX));
}

}
