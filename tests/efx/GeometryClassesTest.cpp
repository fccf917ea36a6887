/*
 * Checks effect classes, created by name through the registry, against a table of the variables
 * each declares. Every class in the table runs through two tests. One compares the new object with
 * its table entry, initialises and updates it, writes it to a stream and compares the object read
 * back in the same way. The other flips flags before writing and expects the reader to keep them.
 * Small helpers turn a variable's kind, value and flags into text, so the table can hold plain
 * strings and expectDeclared can compare them directly.
 */
#include "EffectTestSupport.h"
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "params/Variable.h"
#include "efx/Node.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One expected variable, all as text. The description is compared letter for letter, so it changes
// only together with the class, and the value must be written just as valueOf prints it.
struct Declared {
    const char* name;
    const char* kind;
    const char* description;
    const char* value;
    // C constant, R re-init on change, H hidden.
    const char* flags;
};

// The name serves twice: as the key for the registry's createByName and as the label in test
// output. The list has to be complete, since its length is checked against the variables of the
// object.
struct ClassCase {
    const char* name;
    std::vector<Declared> variables;
};

void PrintTo(const ClassCase& c, std::ostream* out)
{
    *out << c.name;
}

// Shared by the classes whose drawing mode is visible and re-initialises on change.
// SplineBrushEffect spells out its own entry, because there the variable is hidden and has no R.
const Declared kOpenDrawMode{"DrawMode", "EnumVariable", "drawing modes", "src over", "CR"};

const std::vector<ClassCase>& classCases()
{
    // Built on the first call and kept for the whole run, so the reference returned stays valid.
    // Within a class the order of the variables is free, as they are looked up by name. To add a
    // variable to an effect, add its entry here as well, or the count check fails.
    static const std::vector<ClassCase> s_cases = {
        {"DiffusionEffect",
         {kOpenDrawMode,
          {"Resolution", "IntegerVariable", "mesh resolution", "16", "CR"},
          {"Type", "EnumVariable", "diffusion type", "(none)", ""},
          {"Color", "Vector4Variable", "rgba color", "1 1 1 1", ""},
          {"Scale", "Vector2Variable", "scaling factors", "1 1", ""},
          {"Texture", "StringVariable", "texture", "", "CR"}}},
        {"CreationRaysEffect",
         {kOpenDrawMode,
          {"Position", "Vector2Variable", "position", "0.5 0.5", "R"},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", "R"},
          {"LineSize", "FloatVariable", "line size", "1", "C"},
          {"Size", "FloatVariable", "ray size", "0.2", "R"},
          {"Frequency", "FloatVariable", "ray frequency", "5", "CR"},
          {"Duration", "FloatVariable", "ray duration", "0.4", "R"},
          {"Radius", "FloatVariable", "ray radius", "0.6", "R"},
          {"Randomness", "FloatVariable", "randomness", "0.4", "R"},
          {"Texture", "StringVariable", "texture", "", "CR"}}},
        {"CreationQuadsEffect",
         {kOpenDrawMode,
          {"Position", "Vector2Variable", "position", "0.5 0.5", "R"},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", "R"},
          {"Size", "FloatVariable", "ray size", "0.2", "R"},
          {"Frequency", "FloatVariable", "ray frequency", "5", "CR"},
          {"Duration", "FloatVariable", "ray duration", "0.4", "R"},
          {"Radius", "FloatVariable", "ray radius", "0.6", "R"},
          {"Randomness", "FloatVariable", "randomness", "0.4", "R"},
          {"Texture", "StringVariable", "texture", "", "CR"}}},
        {"BlocksEffect",
         {kOpenDrawMode,
          {"Rows", "IntegerVariable", "mesh resolution", "16", "CR"},
          {"Cols", "IntegerVariable", "mesh resolution", "16", "CR"},
          {"Position", "Vector2Variable", "position", "0.5 0.5", "R"},
          {"Distance", "FloatVariable", "distance", "1", "CR"},
          {"Closure", "FloatVariable", "closure", "0.1", ""},
          {"Randomness", "FloatVariable", "closure", "0.1", "CR"},
          {"Angle", "FloatVariable", "angle", "360", "CR"},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", ""},
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Outline", "FloatVariable", "polygon outline", "2", ""}}},
        {"DistortEffect",
         {kOpenDrawMode,
          {"Rows", "IntegerVariable", "mesh resolution", "32", "CR"},
          {"Cols", "IntegerVariable", "mesh resolution", "24", "CR"},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", ""},
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Distort", "FloatVariable", "distortion", "0", "R"},
          {"Frequency", "FloatVariable", "frequency", "10", "R"}}},
        {"BitmapExplosionEffect",
         {kOpenDrawMode,
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Particle", "StringVariable", "texture", "", "CR"},
          {"Position", "Vector2Variable", "position", "0.5 0.5", ""},
          {"Color", "Vector4Variable", "RGBA color", "1 1 1 1", ""},
          {"Width", "FloatVariable", "width", "1", "CR"},
          {"Height", "FloatVariable", "height", "1", "CR"},
          {"Angle", "FloatVariable", "angle", "0", ""},
          {"Scale", "FloatVariable", "scale", "1", "R"},
          {"Explode", "FloatVariable", "explode state", "0", ""}}},
        {"KnifeExplosionEffect",
         {kOpenDrawMode,
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Position", "Vector2Variable", "position", "0.5 0.5", ""},
          {"Color", "Vector4Variable", "RGBA color", "1 1 1 1", ""},
          {"Explode", "FloatVariable", "explode state", "0", ""},
          {"Angle", "FloatVariable", "rotation angle", "0", ""},
          {"Gravity", "FloatVariable", "gravity factor", "1", "C"},
          {"Knives", "IntegerVariable", "number of slices", "8", "CR"},
          {"Randomness", "FloatVariable", "randomness", "0.1", "CR"},
          {"Outline", "FloatVariable", "polygon outline", "2", ""}}},
        {"SplineBrushEffect",
         {{"DrawMode", "EnumVariable", "drawing modes", "src over", "CH"},
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Brush", "StringVariable", "texture", "", "CR"},
          {"BrushSize", "FloatVariable", "brush size", "32", ""},
          {"Dissolve", "FloatVariable", "dissolve", "0.5", ""},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", ""},
          {"Position", "Vector2Variable", "position", "320 240", ""},
          {"Segments", "FloatVariable", "path segments per second", "16", ""}}},
        {"DeformerEffect",
         {kOpenDrawMode,
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Color", "Vector4Variable", "RGBA Color", "1 1 1 1", ""},
          {"Position", "Vector2Variable", "position", "0.5 0.5", "R"},
          {"Pressure", "FloatVariable", "pressure (per second)", "1", "R"},
          {"Duration", "FloatVariable", "duration (in seconds)", "-1", "R"},
          {"Randomness", "FloatVariable", "Randomness", "0", "CR"},
          {"Radius", "FloatVariable", "radius", "1", "R"},
          {"Segments", "FloatVariable", "segments (per second)", "16", "CR"},
          {"Rows", "IntegerVariable", "mesh resolution", "24", "CR"},
          {"Cols", "IntegerVariable", "mesh resolution", "32", "CR"},
          {"Operator", "EnumVariable", "deformer operation", "nothing", ""}}},
        {"TunnelEffect",
         {kOpenDrawMode,
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Rows", "IntegerVariable", "mesh resoltion", "64", "CR"},
          {"Cols", "IntegerVariable", "mesh resoltion", "64", "CR"},
          {"Length", "FloatVariable", "z-axis length", "100", "CR"},
          {"Position", "Vector2Variable", "position", "0 0", ""},
          {"Z Position", "FloatVariable", "z-axis position", "0", ""},
          {"Rotation", "FloatVariable", "y-axis rotation", "0", ""},
          {"Speed", "FloatVariable", "speed", "1", ""},
          {"Frequency X", "FloatVariable", "frequency", "4", ""},
          {"Frequency Y", "FloatVariable", "frequency", "27", ""},
          {"Linear Amplitude", "FloatVariable", "amplitude", "0.5", ""},
          {"Linear Speed", "FloatVariable", "speed", "60", ""},
          {"Circular Amplitude", "FloatVariable", "amplitude", "0.5", ""},
          {"Circular Frequency", "FloatVariable", "frequency", "11", ""},
          {"Circular Speed", "FloatVariable", "speed", "35", ""},
          {"Param 1", "FloatVariable", "paramater", "0.1", "R"},
          {"Param 2", "FloatVariable", "paramater", "0.4", "R"},
          {"Param 3", "FloatVariable", "paramater", "0.5", "R"},
          {"Param 4", "FloatVariable", "paramater", "0.6", "R"},
          {"Param 5", "FloatVariable", "paramater", "0", "R"},
          {"Param 6", "FloatVariable", "paramater", "0", "R"}}},
        {"TentacleEffect",
         {kOpenDrawMode,
          {"Texture", "StringVariable", "texture", "", "CR"},
          {"Length", "FloatVariable", "total tentacle length", "320", "CR"},
          {"Spacing", "FloatVariable", "space between each joints", "1", "CR"},
          {"Start Size", "FloatVariable", "start quad size", "16", "CR"},
          {"End Size", "FloatVariable", "end quad size", "4", "CR"},
          {"Width", "FloatVariable", "quad width", "1", "CR"},
          {"Height", "FloatVariable", "quad height", "1", "CR"},
          {"Num. Joints", "IntegerVariable", "number of joints", "8", "CR"},
          {"Num. Iterations", "IntegerVariable", "number of IK iterations", "10", "C"},
          {"Direction", "FloatVariable", "initial direction", "0", "CR"},
          {"Max. Change", "FloatVariable", "max change per iteration", "0.002", "C"},
          {"Min. Angle", "FloatVariable", "min. joint angle", "3.14159", "CR"},
          {"Max. Angle", "FloatVariable", "max. joint angle", "3.14159", "CR"},
          {"Position", "Vector2Variable", "position", "0 240", "CR"},
          {"Effector", "Vector2Variable", "position", "320 240", ""},
          {"Color", "Vector4Variable", "RGBA color", "1 1 1 1", ""}}},
    };
    return s_cases;
}

// Finds the kind by trying casts, and the first match wins. A type derived from another one in
// this list therefore has to be tried before its base, or it would be reported as the base.
std::string kindOf(const Core::Variable& v)
{
    if (dynamic_cast<const Core::EnumVariable*>(&v))
        return "EnumVariable";
    if (dynamic_cast<const Core::IntegerVariable*>(&v))
        return "IntegerVariable";
    if (dynamic_cast<const Core::FloatVariable*>(&v))
        return "FloatVariable";
    if (dynamic_cast<const Core::StringVariable*>(&v))
        return "StringVariable";
    if (dynamic_cast<const Core::Vector2Variable*>(&v))
        return "Vector2Variable";
    if (dynamic_cast<const Core::Vector4Variable*>(&v))
        return "Vector4Variable";
    // No table entry uses this word, so a variable of a kind not listed above fails the comparison
    // instead of passing unnoticed.
    return "other";
}

std::string valueOf(const Core::Variable& v)
{
    // Default stream formatting gives up to six significant digits, so a float near pi reads
    // 3.14159 and 1.0 reads 1. The table follows that form, and a difference beyond the sixth
    // digit goes unseen.
    std::ostringstream out;
    // An enum prints the name of its current item, or "?" when it has none. The "(none)" expected
    // for DiffusionEffect's Type is thus the name of a real item. A kind that no branch handles
    // prints nothing, the same as an empty string variable; the kindOf check tells the two apart.
    if (const auto* e = dynamic_cast<const Core::EnumVariable*>(&v))
        out << (e->currentItem() ? e->currentItem()->name : "?");
    else if (const auto* i = dynamic_cast<const Core::IntegerVariable*>(&v))
        out << i->value();
    else if (const auto* f = dynamic_cast<const Core::FloatVariable*>(&v))
        out << f->value();
    else if (const auto* s = dynamic_cast<const Core::StringVariable*>(&v))
        out << s->value();
    else if (const auto* v2 = dynamic_cast<const Core::Vector2Variable*>(&v))
        out << v2->value().x << ' ' << v2->value().y;
    else if (const auto* v4 = dynamic_cast<const Core::Vector4Variable*>(&v))
        out << v4->value().x << ' ' << v4->value().y << ' ' << v4->value().z << ' '
            << v4->value().w;
    return out.str();
}

// Serves both tests: one compares the result with the table, the other compares two variables with
// each other.
std::string flagsOf(const Core::Variable& v)
{
    std::string flags;
    if (v.isConstant())
        flags += 'C';
    if (v.reinitOnChange())
        flags += 'R';
    if (v.isHidden())
        flags += 'H';
    return flags;
}

// Runs on the object as created and again on the one read back; the label passed in where tells
// the two apart in a failure message.
void expectDeclared(EFX::Node& node, const std::vector<Declared>& expected, const std::string& where)
{
    // Looking up the expected names can't notice an extra variable, but the count can. The check
    // is not fatal, so when a variable is missing the loop still goes on to name it.
    EXPECT_EQ(node.variables().size(), expected.size()) << where;
    for (const Declared& d : expected) {
        const Core::Ref<Core::Variable> v = node.find(d.name);
        // Fatal because the lines below dereference the variable. In a helper this returns from
        // the helper only, and the calling test carries on.
        ASSERT_TRUE(v) << where << ": " << d.name;
        EXPECT_EQ(kindOf(*v), d.kind) << where << ": " << d.name;
        EXPECT_EQ(v->description(), d.description) << where << ": " << d.name;
        EXPECT_EQ(valueOf(*v), d.value) << where << ": " << d.name;
        EXPECT_EQ(flagsOf(*v), d.flags) << where << ": " << d.name;
    }
}

class GeometryClasses : public GeometryTest::Fixture,
                        public ::testing::WithParamInterface<ClassCase> {};

// Created by name with no GL context and no package, initialised twice
// without a release, then written, read back and written again.
TEST_P(GeometryClasses, DeclareTheirVariablesAndStreamThemBack)
{
    const ClassCase& c = GetParam();
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    const Core::Ref<Core::Streamable> object = registry.createByName(c.name);
    ASSERT_TRUE(object);
    // The pointer is borrowed: object holds the reference that keeps the node alive. The cast
    // gives null for a class that is not an EFX::Node, which the next line turns into a failure.
    auto* node = dynamic_cast<EFX::Node*>(object.get());
    ASSERT_NE(node, nullptr);
    expectDeclared(*node, c.variables, "created");
    // The second call finds whatever the first one set up still in place, so init has to cope with
    // its own leftovers.
    node->init();
    node->init();
    node->update(0.0f);

    std::ostringstream out;
    // Written after init and update, so the comparison of the object read back also shows that
    // neither of them changed a declared value or flag.
    registry.writeObject(out, object);
    std::istringstream in(out.str());
    const Core::Ref<Core::Streamable> read = registry.readObject(in);
    ASSERT_TRUE(read);
    auto* readNode = dynamic_cast<EFX::Node*>(read.get());
    ASSERT_NE(readNode, nullptr);
    expectDeclared(*readNode, c.variables, "read back");
    std::ostringstream again;
    registry.writeObject(again, read);
    // The second text has to match the first exactly. This also covers what the table doesn't look
    // at, such as the order in which the variables are written.
    EXPECT_EQ(again.str(), out.str());
}

// A stored map whose variables carry other flags keeps them.
TEST_P(GeometryClasses, StoredFlagsWin)
{
    const ClassCase& c = GetParam();
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    const Core::Ref<Core::Streamable> object = registry.createByName(c.name);
    // A reference cast throws std::bad_cast where the pointer cast of the test above gives null,
    // so a wrong type ends the test with an exception.
    auto& node = dynamic_cast<EFX::Node&>(*object);
    for (const auto& entry : node.variables()) {
        // Flipping, unlike setting a fixed value, makes each flag differ from what the constructor
        // declares, whichever way that was. "CR" becomes "RH", "CH" becomes empty and an empty set
        // becomes "CH". A reader that fell back on the declared flags would fail for each
        // variable. The R flag is left as it is.
        entry.second->setConstant(!entry.second->isConstant());
        entry.second->setHidden(!entry.second->isHidden());
    }
    std::ostringstream out;
    registry.writeObject(out, object);
    std::istringstream in(out.str());
    const Core::Ref<Core::Streamable> read = registry.readObject(in);
    auto& readNode = dynamic_cast<EFX::Node&>(*read);
    // The expected flags come from the first object, which still carries the flipped ones, and not
    // from the table. R takes part in the comparison too, and must come back as declared.
    for (const auto& entry : node.variables()) {
        const Core::Ref<Core::Variable> v = readNode.find(entry.first);
        ASSERT_TRUE(v);
        EXPECT_EQ(flagsOf(*v), flagsOf(*entry.second)) << entry.first;
    }
}

// CaseName supplies the suffix of each test's name. GoogleTest wants these unique within a suite
// and made of letters, digits and underscores, so a class may appear in the table only once.
INSTANTIATE_TEST_SUITE_P(Classes, GeometryClasses, ::testing::ValuesIn(classCases()),
                         TestSupport::CaseName());

}
