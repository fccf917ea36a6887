/*
 * Checks the variables that three effects declare, and how their draw mode and target name follow
 * them, without drawing anything. A table lists, for each effect class, its variables with type,
 * description, default and flags. The parameterised tests build a fresh effect from a table row,
 * look its variables up by name and compare default values as text. Two further tests look at the
 * render target effect alone: the order of its clear mask items and when it takes over a new
 * target name.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/RenderTargetEffect.h"
#include "efx/image/TextEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// A variable's value at time 0 as text: "(1, 1, 1, 1)", "320", "\"screen\"",
// the current item's name for an enumeration.
std::string valueText(Core::Variable& variable)
{
    // Default stream formatting drops trailing zeros, so a float 1.0f prints as 1 and 0.0f as 0.
    // The expected texts in the table are written that way, such as "(1, 1, 1, 1)" for a colour.
    std::ostringstream out;
    if (dynamic_cast<Core::EnumVariable*>(&variable)) {
        Core::EnumValue value;
        variable.evaluate(0.0f, &value);
        out << value.itemName();
    } else if (dynamic_cast<Core::IntegerVariable*>(&variable)) {
        Core::IntegerValue value;
        variable.evaluate(0.0f, &value);
        out << value.value();
    } else if (dynamic_cast<Core::FloatVariable*>(&variable)) {
        Core::FloatValue value;
        variable.evaluate(0.0f, &value);
        out << value.value();
    } else if (dynamic_cast<Core::StringVariable*>(&variable)) {
        Core::StringValue value;
        variable.evaluate(0.0f, &value);
        // The quotes let an empty string show as a pair of quotes instead of as nothing, and keep
        // a string such as "320" distinct from the integer 320.
        out << '"' << value.value() << '"';
    } else if (dynamic_cast<Core::Vector2Variable*>(&variable)) {
        Core::Vector2Value value;
        variable.evaluate(0.0f, &value);
        out << "(" << value.value().x << ", " << value.value().y << ")";
    } else if (dynamic_cast<Core::Vector4Variable*>(&variable)) {
        Core::Vector4Value value;
        variable.evaluate(0.0f, &value);
        const Math::Vector4& v = value.value();
        out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
    } else {
        // A kind with no branch above gives a text that no table row expects, so a row of a new
        // kind fails until it gets a branch here.
        out << "?";
    }
    return out.str();
}

// One expected variable. The kind is held as a pointer because std::type_info can't be copied; the
// object typeid refers to lasts until the program ends, so the pointer stays valid.
struct Declared {
    const char* name;
    const std::type_info* kind;
    const char* description;
    const char* value;
    bool constant;
    bool reinitOnChange;
    bool hidden;
};

struct ClassCase {
    const char* name;
    // Called once by each test, so values set in one test don't reach another.
    std::function<Core::Ref<EFX::Effect>()> create;
    std::vector<Declared> variables;
    // Whether init takes the draw mode from "DrawMode" and follows changes.
    bool drawn = true;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, in place
// of a dump of the struct's bytes.
void PrintTo(const ClassCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every drawing effect makes its "DrawMode" follow changes and shows it.
const Declared kDrawnMode = {"DrawMode", &typeid(Core::EnumVariable), "drawing modes", "src over", true, true, false};

// Copies kDrawnMode, so it must stay below that constant: within one file, globals are initialised
// in the order they are defined. Rows that leave out the last field get drawn = true; only
// RenderTargetEffect sets it to false.
const ClassCase kClasses[] = {
    {"ImageEffect",
     [] { return Core::Ref<EFX::Effect>(new EFX::ImageEffect); },
     {
         kDrawnMode,
         {"Color", &typeid(Core::Vector4Variable), "RGBA Color", "(1, 1, 1, 1)", false, false, false},
         {"Position", &typeid(Core::Vector2Variable), "position", "(320, 240)", false, false, false},
         {"PivotPoint", &typeid(Core::Vector2Variable), "pivot point", "(0, 0)", false, false, false},
         {"Scale", &typeid(Core::Vector2Variable), "scale", "(1, 1)", false, false, false},
         {"Angle", &typeid(Core::FloatVariable), "rotation", "0", false, false, false},
         {"Width", &typeid(Core::IntegerVariable), "width (in pixels)", "320", true, false, false},
         {"Height", &typeid(Core::IntegerVariable), "height (in pixels)", "240", true, false, false},
         {"Texture", &typeid(Core::StringVariable), "texture", "\"\"", true, true, false},
     }},
    {"TextEffect",
     [] { return Core::Ref<EFX::Effect>(new EFX::TextEffect); },
     {
         kDrawnMode,
         {"Font", &typeid(Core::StringVariable), "font", "\"\"", true, true, false},
         {"Text", &typeid(Core::StringVariable), "text", "\"\"", true, false, false},
         {"Color", &typeid(Core::Vector4Variable), "RGBA color", "(1, 1, 1, 1)", false, false, false},
         {"Position", &typeid(Core::Vector2Variable), "position", "(320, 240)", false, false, false},
         {"PivotPoint", &typeid(Core::Vector2Variable), "pivot point", "(0, 0)", false, false, false},
         {"Scale", &typeid(Core::Vector2Variable), "scale", "(1, 1)", false, false, false},
         {"Angle", &typeid(Core::FloatVariable), "rotation", "0", false, false, false},
     }},
    {"RenderTargetEffect",
     [] { return Core::Ref<EFX::Effect>(new EFX::RenderTargetEffect); },
     {
         {"DrawMode", &typeid(Core::EnumVariable), "drawing modes", "src over", true, false, true},
         {"Color", &typeid(Core::Vector4Variable), "RGBA Color", "(1, 1, 1, 1)", false, false, false},
         {"Accum", &typeid(Core::Vector4Variable), "RGBA Accumulation color", "(1, 1, 1, 1)", false, false, false},
         {"Depth", &typeid(Core::FloatVariable), "Depth clear value", "1", false, false, false},
         {"Stencil", &typeid(Core::IntegerVariable), "Stencil clear value", "0", false, false, false},
         {"ClearMask", &typeid(Core::EnumVariable), "Buffer clear mask", "depth", false, false, false},
         {"RenderTarget", &typeid(Core::StringVariable), "render target", "\"screen\"", true, true, false},
     },
     false},
};

class ImageEffects : public EffectTest::Fixture, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ImageEffects, DeclareTheirVariablesWithDefaultsAndFlags)
{
    const ClassCase& c = GetParam();
    const Core::Ref<EFX::Effect> effect = c.create();
    // The loop looks up only names from the table, so a variable added to an effect but not to its
    // row is caught by this count alone.
    EXPECT_EQ(effect->variables().size(), c.variables.size());
    for (const Declared& d : c.variables) {
        SCOPED_TRACE(d.name);
        const Core::Ref<Core::Variable> variable = effect->find(d.name);
        // Fatal, because the lines below dereference the variable.
        ASSERT_TRUE(variable);
        // Compares the exact dynamic type. The casts in valueText would also accept a derived
        // class.
        EXPECT_EQ(typeid(*variable), *d.kind);
        EXPECT_EQ(variable->name(), d.name);
        EXPECT_EQ(variable->description(), d.description);
        EXPECT_EQ(valueText(*variable), d.value);
        EXPECT_EQ(variable->isConstant(), d.constant);
        EXPECT_EQ(variable->reinitOnChange(), d.reinitOnChange);
        EXPECT_EQ(variable->isHidden(), d.hidden);
        EXPECT_EQ(variable->owner(), static_cast<Core::Node*>(effect.get()));
    }
    // The draw mode is 0 until initialisation. initTree then takes the default "src over", which
    // is 1, while the undrawn class stays at 0.
    EXPECT_EQ(effect->getDrawMode(), 0);
    effect->initTree();
    EXPECT_EQ(effect->getDrawMode(), c.drawn ? 1 : 0);
}

// The package writer sets variables and the track resource initialises with
// no renderer and no GL context: the libraries are only searched.
TEST_P(ImageEffects, InitialiseAndFollowChangesWithoutAContext)
{
    const Core::Ref<EFX::Effect> effect = GetParam().create();
    effect->initTree();
    // Set after initTree, so the variables flagged reinitOnChange, such as "Texture" and "Font",
    // go through a second initialisation with a name to search for.
    for (const Declared& d : GetParam().variables)
        if (d.kind == &typeid(Core::StringVariable))
            dynamic_cast<Core::StringVariable&>(*effect->find(d.name)).setValue("nothing by this name");
    dynamic_cast<Core::EnumVariable&>(*effect->find("DrawMode")).selectByName("exclusion");
    EXPECT_EQ(effect->getDrawMode(), GetParam().drawn ? 26 : 0);
    // No result is checked: the test passes if this returns without a context.
    effect->update(0.0f);
}

INSTANTIATE_TEST_SUITE_P(Classes, ImageEffects, ::testing::ValuesIn(kClasses), TestSupport::CaseName());

// Stored in this order, which is not the order of the values.
TEST(RenderTargetEffect, ClearMaskItemsInTheirOrder)
{
    EFX::RenderTargetEffect effect;
    const auto& items = dynamic_cast<Core::EnumVariable&>(*effect.find("ClearMask")).items();
    // The values combine as bits, color 1, depth 2 and stencil 4, so "color, stencil" is 1 + 4 =
    // 5. Single buffers come before pairs, which puts stencil (4) ahead of "color, depth" (3).
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"(none)", 0}, {"color", 1}, {"depth", 2}, {"stencil", 4},
        {"color, depth", 3}, {"color, stencil", 5}, {"depth, stencil", 6}, {"color, depth, stencil", 7},
    };
    // Fatal, since the loop indexes both lists with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, expected[i].first) << i;
        EXPECT_EQ(items[i].value, expected[i].second) << i;
    }
}

// The name is taken at init, and again at every change of "RenderTarget".
TEST(RenderTargetEffect, TakesTheTargetNameAtInitAndAfterEachChange)
{
    const Core::Ref<EFX::RenderTargetEffect> effect(new EFX::RenderTargetEffect);
    auto& target = dynamic_cast<Core::StringVariable&>(*effect->find("RenderTarget"));
    EXPECT_EQ(effect->getTargetName(), "screen");
    // No initTree has run yet: the change alone must carry the name over.
    target.setValue("glow");
    EXPECT_EQ(effect->getTargetName(), "glow");
    effect->initTree();
    // Initialising twice must keep the name that was set and not fall back to the default
    // "screen".
    effect->initTree();
    EXPECT_EQ(effect->getTargetName(), "glow");
    // An empty name is taken as it is, not replaced by the default.
    target.setValue("");
    EXPECT_EQ(effect->getTargetName(), "");
}

}
