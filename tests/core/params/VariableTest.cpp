/*
 * Tests the variables that effects expose as parameters. On evaluation an envelope, if set,
 * overwrites the stored value with its own value at the given time; a function's result is then
 * combined with that by the function's mode, and the outcome goes only into the value object
 * passed in. Further cases check how a setter on a flagged variable makes its owner release and
 * initialise again. The last part compares stored records byte by byte with hand-built ones and
 * feeds in cut, mistyped and deeply nested records. Those reading tests need the registering
 * fixture, because objects inside a record are created by their stored class names.
 */
#include "core/CreatorRegistry.h"
#include "core/Function.h"
#include "core/Node.h"
#include "core/params/SEL.h"
#include "core/Spectrum.h"
#include "core/params/Value.h"
#include "core/params/Variable.h"
#include "core/params/VariableMap.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/FFTFunction.h"
#include "math/PeriodicFunction.h"
#include "math/Random.h"
#include "math/RandomFunction.h"
#include "math/VectorEnvelope.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

// Core and Math classes registered, the spectrum silent.
class Registered : public RegistryFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the Math classes are added to the registry it has
        // prepared.
        RegistryFixture::SetUp();
        Math::registerClasses();
        Music::spectrumStorage().fill(0.0f);
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        // The spectrum storage outlives the test, so a level written by one case, such as the 0.75
        // in band 3 below, would otherwise reach tests that do not use this fixture.
        Music::spectrumStorage().fill(0.0f);
    }
};

// A function with a fixed value that counts its evaluations.
class FixedFunction : public Core::Function {
public:
    FixedFunction(float value, std::int32_t mode) : m_value(value) { setCombineMode(mode); }
    // Ignores the time, so a result depends only on the fixed value and the mode. The counter lets
    // a test see that a function ran even when nobody took its result.
    float evaluate(float) override
    {
        ++m_evaluations;
        return m_value;
    }
    int evaluations() const { return m_evaluations; }

private:
    float m_value;
    int m_evaluations = 0;
};

Core::Ref<Core::Function> fixed(float value, std::int32_t mode)
{
    return Core::Ref<Core::Function>(new FixedFunction(value, mode));
}

// Linear from (0, 0) to (1, 10), constant outside.
Core::Ref<Math::Envelope> ramp()
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    // The value comes before the time in create(): the first key is value 0 at time 0, the second
    // value 10 at time 1. At t = 0.25 the ramp therefore gives 2.5.
    envelope->insertKey(Math::EnvelopeKey::create(3, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0));
    envelope->insertKey(Math::EnvelopeKey::create(3, 10.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0));
    return envelope;
}

// A single key at time 0 holds its value at the later times used here as well, so the evaluation
// time plays no part in the result.
Core::Ref<Math::Envelope> constantEnvelope(float value)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::create(3, value, 0.0f, 0, 0, 0, 0, 0, 0, 0));
    return envelope;
}

struct CombineCase {
    std::int32_t mode;
    float expected;
};

TEST(FloatVariableCombine, EachModeOnTheConstant)
{
    // With the base 2 and the function's 0.5, mode 0 adds to 2.5, mode 1 subtracts to 1.5 and mode
    // 2 multiplies to 1. Modes 3 and -1 name no operation, and the base comes through unchanged.
    const CombineCase cases[] = {{0, 2.5f}, {1, 1.5f}, {2, 1.0f}, {3, 2.0f}, {-1, 2.0f}};
    for (const CombineCase& c : cases) {
        Core::FloatVariable variable;
        variable.setValue(2.0f);
        variable.setFunction(fixed(0.5f, c.mode));
        Core::FloatValue value;
        variable.evaluate(0.0f, &value);
        EXPECT_EQ(value.value(), c.expected) << "mode " << c.mode;
        // The combined result goes only to the value object. If it were stored, the function would
        // be applied again on top of it at the next evaluation.
        EXPECT_EQ(variable.value(), 2.0f);
    }
}

// Every function class by every mode, on a constant and on an envelope;
// the base value is 2 either way and each function yields r at t = 0.25.
struct FunctionCase {
    const char* name;
    // Called anew for every combination, so neither the mode nor any state of a function carries
    // over into the next one.
    std::function<Core::Ref<Core::Function>()> make;
    float r;
};

TEST_F(Registered, FloatVariableCombinesEveryFunctionByEveryMode)
{
    // The same band that the "spectrum" row selects with setBand(3), so that function yields 0.75
    // while the other bands stay at 0.
    Music::spectrumStorage()[3] = 0.75f;
    const FunctionCase functions[] = {
        {"sinus", [] { return Core::Ref<Core::Function>(new Math::SinusFunction); }, 0.5f},
        {"saw", [] { return Core::Ref<Core::Function>(new Math::SawToothFunction); }, 0.25f},
        {"inverse saw", [] { return Core::Ref<Core::Function>(new Math::InvSawToothFunction); }, 0.75f},
        {"triangle", [] { return Core::Ref<Core::Function>(new Math::TriangleFunction); }, 0.5f},
        {"quad", [] { return Core::Ref<Core::Function>(new Math::QuadFunction); }, 0.0f},
        {"random", [] {
             // Seeds on every call, so each new function starts from the same point of the random
             // sequence.
             Math::setRandomSeed(1);
             return Core::Ref<Core::Function>(new Math::RandomFunction);
         }, [] {
             // This lambda is called on the spot, while the table is being built. It draws the
             // first number after the same seed and works out the expected result from it, which
             // matches only as long as nothing else draws a number between the seeding and the
             // evaluation.
             Math::setRandomSeed(1);
             return Math::nextRandom() * 0.5f + 1.0f;
         }()},
        {"spectrum", [] {
             Core::Ref<Math::FFTFunction> fft(new Math::FFTFunction);
             fft->setBand(3);
             return Core::Ref<Core::Function>(fft);
         }, 0.75f},
        {"expression", [] {
             Core::Ref<Core::SEL> sel(new Core::SEL);
             sel->setExpression("time * 2");
             return Core::Ref<Core::Function>(sel);
         }, 0.5f},
    };
    // The expected arithmetic is written out apart from the variable's own code. Mode 7 stands for
    // a number without an operation and must return the base value.
    const struct {
        std::int32_t mode;
        float (*combine)(float, float);
    } modes[] = {
        {0, [](float v, float r) { return v + r; }},
        {1, [](float v, float r) { return v - r; }},
        {2, [](float v, float r) { return v * r; }},
        {7, [](float v, float) { return v; }},
    };
    // Two sources of the base value, eight functions and four modes make 64 combinations. The base
    // is 2 in all of them, so a constant and an envelope must give equal results.
    for (bool enveloped : {false, true}) {
        for (const FunctionCase& f : functions) {
            for (const auto& m : modes) {
                Core::FloatVariable variable;
                if (enveloped)
                    variable.setEnvelope(constantEnvelope(2.0f));
                else
                    variable.setValue(2.0f);
                Core::Ref<Core::Function> function = f.make();
                function->setCombineMode(m.mode);
                variable.setFunction(function);
                Core::FloatValue value;
                variable.evaluate(0.25f, &value);
                // Allows a few units in the last place, because some of the functions reach their
                // result through rounded arithmetic.
                EXPECT_FLOAT_EQ(value.value(), m.combine(2.0f, f.r))
                    << f.name << " mode " << m.mode << (enveloped ? " enveloped" : "");
            }
        }
    }
}

TEST(FloatVariableEnvelope, OverwritesTheStoredValue)
{
    Core::FloatVariable variable;
    variable.setValue(99.0f);
    variable.setEnvelope(ramp());
    Core::FloatValue value;
    variable.evaluate(0.25f, &value);
    // The ramp gives 2.5 at a quarter of its length. The 99 set before is gone for good, as the
    // envelope's value is written into the variable itself.
    EXPECT_EQ(value.value(), 2.5f);
    EXPECT_EQ(variable.value(), 2.5f);
    // A value set by hand lasts only until the next evaluation. The null target shows that the
    // envelope still updates the stored value when no result is wanted: the ramp gives 5 at 0.5.
    variable.setValue(7.0f);
    variable.evaluate(0.5f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
}

TEST(FloatVariableEnvelope, FunctionsAdvanceWithoutAValue)
{
    Core::FloatVariable variable;
    Core::Ref<FixedFunction> function(new FixedFunction(1.0f, 0));
    variable.setFunction(Core::Ref<Core::Function>(function));
    // Both calls use the same time and no target, yet each must reach the function: a function
    // with state of its own, such as a random one, would otherwise fall out of step.
    variable.evaluate(0.0f, nullptr);
    variable.evaluate(0.0f, nullptr);
    EXPECT_EQ(function->evaluations(), 2);
}

TEST(VariableKinds, ValuesOfAnotherKindAreLeftAsTheyWere)
{
    Core::FloatVariable floatVariable;
    floatVariable.setValue(3.0f);
    Core::IntegerVariable integerVariable;
    integerVariable.setValue(4);
    Core::StringVariable stringVariable;
    stringVariable.setValue("x");
    Core::Vector3Variable vectorVariable;
    vectorVariable.setValue(Math::Vector3(1, 2, 3));
    Core::EnumVariable enumVariable;
    enumVariable.addItem("a", 10);
    // One variable of five kinds, each tried below on targets that it does not fill. The targets
    // hold marker values, so an unwanted write or conversion shows up.
    Core::Variable* variables[] = {&floatVariable, &integerVariable, &stringVariable,
                                   &vectorVariable, &enumVariable};

    for (Core::Variable* variable : variables) {
        Core::FloatValue f;
        f.setValue(-1.0f);
        Core::StringValue s;
        s.setValue("keep");
        // No variable in the list has four components, so this target must keep its initial x of 0
        // and w of 1. The two-component one keeps its 8 likewise.
        Core::Vector4Value v4;
        Core::Vector2Value v2;
        v2.setValue(Math::Vector2(8, 9));
        variable->evaluate(0.0f, &v4);
        variable->evaluate(0.0f, &v2);
        // A variable does fill a target of its own kind, so that one pairing is left out.
        if (variable != &floatVariable) {
            variable->evaluate(0.0f, &f);
            EXPECT_EQ(f.value(), -1.0f);
        }
        if (variable != &stringVariable) {
            variable->evaluate(0.0f, &s);
            EXPECT_EQ(s.value(), "keep");
        }
        EXPECT_EQ(v4.value().x, 0.0f);
        EXPECT_EQ(v4.value().w, 1.0f);
        EXPECT_EQ(v2.value().x, 8.0f);
    }
    // Integer targets stay out of the loop because both the integer and the enumeration variable
    // fill one. A float variable must not, not even by converting its 3.
    Core::IntegerValue i;
    i.setValue(5);
    floatVariable.evaluate(0.0f, &i);
    EXPECT_EQ(i.value(), 5);
}

TEST(IntegerVariable, FloorsEnvelopeAndCombinedValue)
{
    // Converting NaN, or a float outside the range of int, to an integer is undefined in C++, so
    // such input needs results of its own: NaN gives 0, while 1e30, -1e30 and 5 + 3e9 stop at the
    // nearest end of the range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Flooring happens twice, once on the envelope's value before it is stored and once on the
    // combined value. For 2.7 and 0.6 the stored value is 2 and the result is the floor of 2.6,
    // which is 2; adding first would give 3.3 and so 3. Negative numbers go down and not towards
    // zero: -0.5 is stored as -1, and -1 + 0.25 floors to -1 again.
    const struct {
        float envelope;
        float add;
        std::int32_t stored;
        std::int32_t expected;
    } cases[] = {
        {2.7f, 0.0f, 2, 2},
        {2.7f, 0.6f, 2, 2},
        {2.7f, 0.99f, 2, 2},
        {2.0f, 1.5f, 2, 3},
        {-0.5f, 0.0f, -1, -1},
        {-0.5f, 0.25f, -1, -1},
        {nan, 0.0f, 0, 0},
        {1e30f, 0.0f, 2147483647, 2147483647},
        {-1e30f, 0.0f, -2147483647 - 1, -2147483647 - 1},
        {5.0f, nan, 5, 0},
        {5.0f, 3e9f, 5, 2147483647},
    };
    for (const auto& c : cases) {
        Core::IntegerVariable variable;
        variable.setEnvelope(constantEnvelope(c.envelope));
        variable.setFunction(fixed(c.add, 0));
        Core::IntegerValue value;
        variable.evaluate(0.0f, &value);
        EXPECT_EQ(variable.value(), c.stored) << c.envelope << " + " << c.add;
        EXPECT_EQ(value.value(), c.expected) << c.envelope << " + " << c.add;
    }
}

class Enumeration : public testing::Test {
protected:
    void SetUp() override
    {
        // The values follow the index as index * 10 + 10. The table below relies on this to pick
        // an item by its value.
        m_variable.addItem("a", 10);
        m_variable.addItem("b", 20);
        m_variable.addItem("c", 30);
    }
    Core::EnumVariable m_variable;
};

TEST_F(Enumeration, SelectsTheItemLimitedToTheList)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool envelope;
        float index;
        float add;
        // The index as the variable keeps it: floored, but not limited to the list. An envelope at
        // 7 stores 7 and one at -3 stores -3, while the items found are the last and the first.
        std::int32_t storedIndex;
        // The item found once the function is added and the sum floored and limited to 0 to 2. For
        // 1 and 6.9 the sum 7.9 becomes 7 and then 2, which is "c"; for 0 and -0.5 it becomes -1
        // and then 0, which is "a". A NaN counts as index 0.
        const char* name;
        std::int32_t value;
    } cases[] = {
        {false, 1, 0, 1, "b", 20},
        {false, 0, 0, 0, "a", 10},
        {true, 7, 0, 7, "c", 30},
        {true, 1, 6.9f, 1, "c", 30},
        {true, -3, 0, -3, "a", 10},
        {true, 2.9f, 0, 2, "c", 30},
        {true, 0, -0.5f, 0, "a", 10},
        {true, 1e30f, 0, 2147483647, "c", 30},
        {true, nan, 0, 0, "a", 10},
        {true, 1, nan, 1, "a", 10},
    };
    for (const auto& c : cases) {
        // A new variable for every row, filled with the fixture's items, so that no envelope or
        // selection is left over from the row before.
        Core::EnumVariable variable = {};
        for (const auto& item : m_variable.items())
            variable.addItem(item.name, item.value);
        // An envelope drives the index directly and can leave the list. Without one the index is
        // set by choosing an item, so the row's index is turned into that item's value: 1 becomes
        // 20, which selects "b".
        if (c.envelope)
            variable.setEnvelope(constantEnvelope(c.index));
        else
            variable.selectByValue(static_cast<std::int32_t>(c.index * 10 + 10));
        variable.setFunction(fixed(c.add, 0));
        // Evaluated once into each kind of target. An integer target gets the item's value, an
        // enumeration target the name and the value, and both must agree.
        Core::IntegerValue integer;
        variable.evaluate(0.0f, &integer);
        Core::EnumValue item;
        variable.evaluate(0.0f, &item);
        EXPECT_EQ(variable.currentIndex(), c.storedIndex) << c.index << " + " << c.add;
        EXPECT_EQ(integer.value(), c.value) << c.index << " + " << c.add;
        EXPECT_EQ(item.itemName(), c.name) << c.index << " + " << c.add;
        EXPECT_EQ(item.value(), c.value) << c.index << " + " << c.add;
    }
}

TEST_F(Enumeration, SelectionFindsTheFirstMatch)
{
    // The list is now a 10, b 20, c 30, b 40, d 10. The name "b" and the value 10 occur twice, and
    // the earlier item must win: index 1 for the name, index 0 for the value.
    m_variable.addItem("b", 40);
    m_variable.addItem("d", 10);
    m_variable.selectByName("b");
    EXPECT_EQ(m_variable.currentIndex(), 1);
    // Something that is not in the list keeps the selection as it was instead of clearing it. The
    // value 99 below leaves index 3 in the same way.
    m_variable.selectByName("zz");
    EXPECT_EQ(m_variable.currentIndex(), 1);
    m_variable.selectByValue(10);
    EXPECT_EQ(m_variable.currentIndex(), 0);
    m_variable.selectByValue(40);
    EXPECT_EQ(m_variable.currentIndex(), 3);
    m_variable.selectByValue(99);
    EXPECT_EQ(m_variable.currentIndex(), 3);
    ASSERT_NE(m_variable.currentItem(), nullptr);
    EXPECT_EQ(m_variable.currentItem()->name, "b");
    EXPECT_EQ(m_variable.currentValue(), 40);
}

TEST(EnumVariableEmpty, WritesNothingAndHasNoCurrentItem)
{
    Core::EnumVariable variable;
    variable.setEnvelope(constantEnvelope(2.0f));
    Core::IntegerValue integer;
    // With no items there is nothing to limit the index to, so evaluation must leave both targets
    // at these marker values.
    integer.setValue(-7);
    Core::EnumValue item;
    item.set("keep", 3);
    variable.evaluate(0.0f, &integer);
    variable.evaluate(0.0f, &item);
    EXPECT_EQ(integer.value(), -7);
    EXPECT_EQ(item.itemName(), "keep");
    EXPECT_EQ(variable.currentItem(), nullptr);
    EXPECT_EQ(variable.currentValue(), 0);
    variable.addItem("a", 5);
    // The envelope has put the index at 2, and currentItem() does not limit it to the single item,
    // so it finds none. Evaluation does limit it: index 2 becomes 0, and the target receives 5.
    EXPECT_EQ(variable.currentItem(), nullptr);
    variable.evaluate(0.0f, &integer);
    EXPECT_EQ(integer.value(), 5);
}

TEST(VectorVariable, ComponentsWithoutAFunctionKeepTheStoredValue)
{
    Core::Vector3Variable variable;
    variable.setValue(Math::Vector3(1, 2, 3));
    // Mode 2 on the y component: 2 * 0.5 gives 1, while x and z pass through unchanged.
    variable.setFunction(1, fixed(0.5f, 2));
    // A three-component variable takes functions at 0 to 2. Index 3 is ignored, and asking for it
    // gives null, so the 100 must not turn up in any component.
    variable.setFunction(3, fixed(100.0f, 0));
    EXPECT_FALSE(variable.function(3));
    Core::Vector3Value value;
    variable.evaluate(0.0f, &value);
    EXPECT_EQ(value.value().x, 1.0f);
    EXPECT_EQ(value.value().y, 1.0f);
    EXPECT_EQ(value.value().z, 3.0f);
    // The function changed only the result; the stored y is still 2.
    EXPECT_EQ(variable.value().y, 2.0f);
}

TEST(VectorVariable, EachComponentHasItsOwnMode)
{
    Core::Vector4Variable variable;
    // A new four-component variable starts with w at 1 and not at 0.
    EXPECT_EQ(variable.value().w, 1.0f);
    Core::Ref<Math::Vector4Envelope> envelope(new Math::Vector4Envelope(
        constantEnvelope(1), constantEnvelope(2), constantEnvelope(3), constantEnvelope(4)));
    variable.setEnvelope(envelope);
    // Component i gets the value 2 with mode i: x is 1 + 2 = 3, y is 2 - 2 = 0, z is 3 * 2 = 6,
    // and w keeps its 4 because mode 3 names no operation.
    for (int i = 0; i < 4; ++i)
        variable.setFunction(static_cast<std::size_t>(i), fixed(2.0f, i));
    Core::Vector4Value value;
    variable.evaluate(0.0f, &value);
    EXPECT_EQ(value.value().x, 3.0f);
    EXPECT_EQ(value.value().y, 0.0f);
    EXPECT_EQ(value.value().z, 6.0f);
    EXPECT_EQ(value.value().w, 4.0f);
    // What is stored is the envelope's 3 for z, without the function's factor.
    EXPECT_EQ(variable.value().z, 3.0f);
}

TEST(StringVariable, SameAtEveryTimeAndTimelessShifts)
{
    Core::StringVariable variable;
    variable.setValue("tex.png");
    // These calls exist for variables in general, but a string has no keys to move, so both must
    // leave it as it is.
    variable.shiftTimes(5.0f);
    variable.scaleTimes(1.0f, 2.0f);
    for (float t : {0.0f, 3.0f, -1.0f}) {
        Core::StringValue value;
        variable.evaluate(t, &value);
        EXPECT_EQ(value.value(), "tex.png");
    }
}

TEST(VariableTimes, ShiftAndScaleMoveTheEnvelopeOnly)
{
    Core::FloatVariable variable;
    variable.setEnvelope(ramp());
    // The ramp now runs from 1 to 2, so its middle value of 5 is found at 1.5.
    variable.shiftTimes(1.0f);
    variable.evaluate(1.5f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
    // Stretches by the factor 2 about time 1: the key at 1 stays, the key at 2 moves to 3, and the
    // middle is now at 2.
    variable.scaleTimes(1.0f, 2.0f);
    variable.evaluate(2.0f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
    // Without an envelope there is nothing to move. Both calls must cope with that and leave the
    // stored 0 alone.
    Core::FloatVariable bare;
    bare.shiftTimes(1.0f);
    bare.scaleTimes(0.0f, 2.0f);
    bare.evaluate(0.0f, nullptr);
    EXPECT_EQ(bare.value(), 0.0f);
}

// A node that counts how often it is re-initialised.
class CountingNode : public Core::Node, public Core::VariableMap {
public:
    // Letters are appended instead of counted, so the order can be checked as well: one
    // re-initialisation reads "ri", the release before the init.
    void init() override { m_log += "i"; }
    void release() override { m_log += "r"; }
    void read(std::istream& in) override { Core::VariableMap::read(in); }
    void write(std::ostream& out) const override { Core::VariableMap::write(out); }
    std::string m_log;
};

TEST(ReinitOnChange, EverySetterOfValueEnvelopeOrItemNotifies)
{
    CountingNode node;
    // The node is its own owner. A variable added to its map is thereby linked to it, and the
    // variable's setters can reach init() and release().
    node.setOwner(&node);
    const struct {
        const char* name;
        std::function<Core::Ref<Core::Variable>()> make;
        // The change made once the variable belongs to the node. Several rows set what the
        // variable already holds, such as 0 for a new float, and still expect a notification: a
        // setter does not compare first.
        std::function<void(Core::Variable&)> change;
        // The calls expected while the flag is set. Setting a function expects none, unlike
        // setting a value or an envelope.
        const char* log;
    } cases[] = {
        {"float value", [] { return Core::Ref<Core::Variable>(new Core::FloatVariable); },
         [](Core::Variable& v) { static_cast<Core::FloatVariable&>(v).setValue(0.0f); }, "ri"},
        {"float envelope", [] { return Core::Ref<Core::Variable>(new Core::FloatVariable); },
         [](Core::Variable& v) { static_cast<Core::FloatVariable&>(v).setEnvelope(nullptr); }, "ri"},
        {"float function", [] { return Core::Ref<Core::Variable>(new Core::FloatVariable); },
         [](Core::Variable& v) { static_cast<Core::FloatVariable&>(v).setFunction(fixed(1, 0)); }, ""},
        {"integer value", [] { return Core::Ref<Core::Variable>(new Core::IntegerVariable); },
         [](Core::Variable& v) { static_cast<Core::IntegerVariable&>(v).setValue(0); }, "ri"},
        {"string value", [] { return Core::Ref<Core::Variable>(new Core::StringVariable); },
         [](Core::Variable& v) { static_cast<Core::StringVariable&>(v).setValue(""); }, "ri"},
        {"vector value", [] { return Core::Ref<Core::Variable>(new Core::Vector2Variable); },
         [](Core::Variable& v) { static_cast<Core::Vector2Variable&>(v).setValue(Math::Vector2()); }, "ri"},
        {"vector envelope", [] { return Core::Ref<Core::Variable>(new Core::Vector3Variable); },
         [](Core::Variable& v) {
             static_cast<Core::Vector3Variable&>(v).setEnvelope(
                 Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope));
         }, "ri"},
        {"vector function", [] { return Core::Ref<Core::Variable>(new Core::Vector4Variable); },
         [](Core::Variable& v) { static_cast<Core::Vector4Variable&>(v).setFunction(2, fixed(1, 0)); }, ""},
        {"item found", [] {
             // Two items share a name, so selecting "a" picks the first and selecting the value 2
             // picks the second. Each selection notifies once and adding an item does not, which
             // gives "riri".
             Core::Ref<Core::EnumVariable> e(new Core::EnumVariable);
             e->addItem("a", 1);
             e->addItem("a", 2);
             return Core::Ref<Core::Variable>(e);
         },
         [](Core::Variable& v) {
             auto& e = static_cast<Core::EnumVariable&>(v);
             e.selectByName("a");
             e.selectByValue(2);
             e.addItem("b", 3);
         }, "riri"},
        {"item absent", [] { return Core::Ref<Core::Variable>(new Core::EnumVariable); },
         [](Core::Variable& v) {
             // The list is empty, so neither selection finds an item, and a selection that changes
             // nothing must not notify.
             auto& e = static_cast<Core::EnumVariable&>(v);
             e.selectByName("zz");
             e.selectByValue(4);
         }, ""},
    };
    for (const auto& c : cases) {
        Core::Ref<Core::Variable> variable = c.make();
        node.add("V", variable, "");
        variable->setReinitOnChange(true);
        // Cleared after the variable has been added and flagged, so that the log holds only what
        // the change itself causes.
        node.m_log.clear();
        c.change(*variable);
        EXPECT_EQ(node.m_log, c.log) << c.name;
        // The same change once more without the flag: the owner is still linked, so the flag alone
        // must hold the calls back.
        variable->setReinitOnChange(false);
        node.m_log.clear();
        c.change(*variable);
        EXPECT_EQ(node.m_log, "") << c.name;
    }
}

TEST(ReinitOnChange, WithoutOwnerNobodyIsNotified)
{
    Core::FloatVariable variable;
    variable.setReinitOnChange(true);
    variable.setValue(1.0f);
    // Called directly as well as through the setter above; with a null owner both must return
    // without doing anything.
    variable.reinitOwner();
    EXPECT_EQ(variable.owner(), nullptr);
}

// Declares its parameter the way effects do, inside its own constructor:
// owner first, then the declaration, the flag and the default.
class DeclaringNode : public Core::Node, public Core::VariableMap {
public:
    explicit DeclaringNode(bool flagFirst)
    {
        // Set before add(), so that the variable added next has this node as its owner and its
        // setters can already call back.
        setOwner(this);
        add("Texture", Core::Ref<Core::Variable>(new Core::StringVariable), "Texture name");
        Core::Ref<Core::Variable> found = VariableMap::find("Texture");
        auto* texture = dynamic_cast<Core::StringVariable*>(found.get());
        // With the flag first, setValue() calls release() and init() while this constructor is
        // still running. That reaches the overrides below, as the object already counts as a
        // DeclaringNode in its constructor body, and the members they use are initialised by then.
        // With the flag last, the default is stored without a call.
        if (flagFirst) {
            texture->setReinitOnChange(true);
            texture->setConstant(true);
            texture->setValue("default.png");
        } else {
            texture->setValue("default.png");
            texture->setReinitOnChange(true);
            texture->setConstant(true);
        }
    }
    void init() override
    {
        // Fetches the value by name through the map, as an effect would when it loads its texture.
        // It sees the new text only if the setter stores it before it notifies.
        Core::StringValue value;
        evaluate("Texture", 0.0f, &value);
        m_bound = value.value();
        ++m_inits;
    }
    void release() override
    {
        m_bound.clear();
        ++m_releases;
    }
    void read(std::istream& in) override { Core::VariableMap::read(in); }
    void write(std::ostream& out) const override { Core::VariableMap::write(out); }

    std::string m_bound;
    int m_inits = 0;
    int m_releases = 0;
};

TEST(ReinitOnChange, OwnerDeclaringInItsConstructorSurvives)
{
    for (bool flagFirst : {true, false}) {
        Core::Ref<DeclaringNode> node(new DeclaringNode(flagFirst));
        // No Ref holds the node while its constructor runs. A temporary one taken for the callback
        // would drop the count back to 0 when it goes and so end the node halfway through its
        // construction; a count of 1 shows that only this Ref holds it.
        EXPECT_EQ(node->getRefCount(), 1);
        // With the flag first, the default already triggered one init() and is bound. With the
        // flag last, nothing has run yet, and the bound name is still empty.
        EXPECT_EQ(node->m_inits, flagFirst ? 1 : 0);
        EXPECT_EQ(node->m_bound, flagFirst ? "default.png" : "");
        Core::Ref<Core::Variable> texture = node->VariableMap::find("Texture");
        EXPECT_EQ(texture->owner(), node.get());
        // By now the flag is set in both orders, so a later change binds the new name either way.
        static_cast<Core::StringVariable&>(*texture).setValue("other.png");
        EXPECT_EQ(node->m_bound, "other.png");
        EXPECT_EQ(node->getRefCount(), 1);
        // The texture Ref keeps the variable alive beyond its node, which is how a link to a
        // destroyed owner could arise.
        node.reset();
        // The map cleared the back link when the node went.
        EXPECT_EQ(texture->owner(), nullptr);
        // The flag is still set, so only the cleared owner keeps this setter from calling into the
        // destroyed node.
        static_cast<Core::StringVariable&>(*texture).setValue("late.png");
    }
}

// Byte-exact records of every kind.

std::string header(const std::string& stream, const std::string& name, const std::string& description,
                   int constant, int reinit, int hidden)
{
    // The part all variable records share: the class's stream name, which the object writer puts
    // first, then the name, the description, and one byte each for constant, re-initialise and
    // hidden. The flags are taken as int so that a test can store other bytes than 0 and 1.
    std::string out;
    appendString(out, stream);
    appendString(out, name);
    appendString(out, description);
    out += static_cast<char>(constant);
    out += static_cast<char>(reinit);
    out += static_cast<char>(hidden);
    return out;
}

// The bytes of constantEnvelope(value), put together by hand so that a change in the writer shows
// up. After four leading integers comes the single key: its value, its time 0, the 3 given to
// create() and the seven zeros that follow there.
std::string envelopeRecord(float value)
{
    std::string out;
    appendString(out, "Envelope");
    appendU32(out, 1);
    appendU32(out, 1);
    appendU32(out, 0);
    appendU32(out, 1);
    appendF32(out, value);
    appendF32(out, 0.0f);
    appendU32(out, 3);
    for (int i = 0; i < 7; ++i)
        appendF32(out, 0.0f);
    return out;
}

// A stored expression is its class name, its combine mode and its source text. Nothing of the
// parsed form is in the record, so reading one has to parse the text again.
std::string selRecord(int mode, const std::string& text)
{
    std::string out;
    appendString(out, "SEL");
    appendU32(out, static_cast<std::uint32_t>(mode));
    appendString(out, text);
    return out;
}

// The live counterpart of selRecord(): called with the same mode and text, the object must be
// written as exactly those bytes.
Core::Ref<Core::Function> selFunction(int mode, const std::string& text)
{
    Core::Ref<Core::SEL> sel(new Core::SEL);
    sel->setCombineMode(mode);
    sel->setExpression(text);
    return Core::Ref<Core::Function>(sel);
}

struct RecordCase {
    const char* name;
    std::function<Core::Ref<Core::Variable>()> make;
    // The whole record, from the class name to the last nested object.
    std::string bytes;
};

// Each block builds a record by hand and beside it the variable that must produce it. Except for
// strings, two bytes follow the value and tell which objects come next: in the first of them bit 0
// stands for the envelope and bits 1 to 4 for the functions of the first to fourth component. The
// objects then follow in that order.
std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    {
        std::string b = header("FloatVariable", "Speed", "Beats per minute", 1, 0, 1);
        // The stored 2.5 is written and not the envelope's 4, because nothing has evaluated this
        // variable yet.
        appendF32(b, 2.5f);
        // 0x03 is 1 + 2: the envelope and the function both follow.
        b += bytes({0x03, 0x00});
        b += envelopeRecord(4.0f);
        b += selRecord(1, "time");
        cases.push_back({"float, envelope and function", [] {
                             Core::Ref<Core::FloatVariable> v(new Core::FloatVariable);
                             v->setName("Speed");
                             v->setDescription("Beats per minute");
                             v->setConstant(true);
                             v->setHidden(true);
                             v->setValue(2.5f);
                             v->setEnvelope(constantEnvelope(4.0f));
                             v->setFunction(selFunction(1, "time"));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("FloatVariable", "A", "", 0, 1, 0);
        appendF32(b, 0.0f);
        // No bit is set, so the record ends with these two bytes.
        b += bytes({0x00, 0x00});
        cases.push_back({"float, neither", [] {
                             Core::Ref<Core::FloatVariable> v(new Core::FloatVariable);
                             v->setName("A");
                             v->setReinitOnChange(true);
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("IntegerVariable", "Count", "n", 0, 0, 0);
        // -3 goes out as the unsigned number with the same 32 bits, stored as FD FF FF FF.
        appendU32(b, static_cast<std::uint32_t>(-3));
        b += bytes({0x02, 0x00});
        b += selRecord(0, "1");
        cases.push_back({"integer, function", [] {
                             Core::Ref<Core::IntegerVariable> v(new Core::IntegerVariable);
                             v->setName("Count");
                             v->setDescription("n");
                             v->setValue(-3);
                             v->setFunction(selFunction(0, "1"));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("EnumVariable", "Mode", "", 0, 1, 0);
        // The selected index comes first, here 1 for "Mul", and then the number of items. Each
        // item is a name followed by its value, so 7 and 9 are values and not positions.
        appendU32(b, 1);
        appendU32(b, 2);
        appendString(b, "Add");
        appendU32(b, 7);
        appendString(b, "Mul");
        appendU32(b, 9);
        b += bytes({0x01, 0x00});
        b += envelopeRecord(1.0f);
        cases.push_back({"enumeration, envelope", [] {
                             Core::Ref<Core::EnumVariable> v(new Core::EnumVariable);
                             v->setName("Mode");
                             v->addItem("Add", 7);
                             v->addItem("Mul", 9);
                             v->selectByName("Mul");
                             v->setReinitOnChange(true);
                             v->setEnvelope(constantEnvelope(1.0f));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("StringVariable", "Texture", "Texture", 1, 1, 0);
        // A string variable takes neither envelope nor function, so its record ends with the text,
        // without the two presence bytes.
        appendString(b, "a.png");
        cases.push_back({"string", [] {
                             Core::Ref<Core::StringVariable> v(new Core::StringVariable);
                             v->setName("Texture");
                             v->setDescription("Texture");
                             v->setValue("a.png");
                             v->setConstant(true);
                             v->setReinitOnChange(true);
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("Vector2Variable", "P", "", 0, 0, 0);
        appendF32(b, 1.0f);
        appendF32(b, 2.0f);
        // 0x04 is bit 2, the function of the second component. One function follows, and only its
        // bit tells that it belongs to y.
        b += bytes({0x04, 0x00});
        b += selRecord(2, "2");
        cases.push_back({"vector2, y function", [] {
                             Core::Ref<Core::Vector2Variable> v(new Core::Vector2Variable);
                             v->setName("P");
                             v->setValue(Math::Vector2(1, 2));
                             v->setFunction(1, selFunction(2, "2"));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("Vector3Variable", "Q", "", 0, 0, 0);
        for (float f : {1.0f, 2.0f, 3.0f})
            appendF32(b, f);
        // 0x09 is 1 + 8: the envelope and the function of the third component.
        b += bytes({0x09, 0x00});
        // The vector envelope is an object of its own, with its class name and then one complete
        // envelope record per component.
        appendString(b, "Vector3Envelope");
        for (float f : {5.0f, 6.0f, 7.0f})
            b += envelopeRecord(f);
        b += selRecord(0, "time");
        cases.push_back({"vector3, envelope and z function", [] {
                             Core::Ref<Core::Vector3Variable> v(new Core::Vector3Variable);
                             v->setName("Q");
                             v->setValue(Math::Vector3(1, 2, 3));
                             v->setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(
                                 constantEnvelope(5), constantEnvelope(6), constantEnvelope(7))));
                             v->setFunction(2, selFunction(0, "time"));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        std::string b = header("Vector4Variable", "Color", "RGBA Color", 0, 0, 0);
        // The value is not set in this case, so these are the defaults, with w at 1.
        for (float f : {0.0f, 0.0f, 0.0f, 1.0f})
            appendF32(b, f);
        // 0x12 is 2 + 16: the functions of x and w, stored one after the other without a gap for y
        // and z.
        b += bytes({0x12, 0x00});
        b += selRecord(0, "1");
        b += selRecord(0, "3");
        cases.push_back({"vector4, x and w functions", [] {
                             Core::Ref<Core::Vector4Variable> v(new Core::Vector4Variable);
                             v->setName("Color");
                             v->setDescription("RGBA Color");
                             v->setFunction(0, selFunction(0, "1"));
                             v->setFunction(3, selFunction(0, "3"));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    return cases;
}

TEST_F(Registered, EveryKindWritesItsRecordAndReadsItBack)
{
    for (const RecordCase& c : recordCases()) {
        Core::Ref<Core::Variable> variable = c.make();
        std::ostringstream out;
        Core::writeObject(out, variable);
        EXPECT_EQ(hex(out.str()), hex(c.bytes)) << c.name;

        // Reads the hand-built bytes and not the ones just written, so a fault in the writer
        // cannot hide one in the reader.
        std::istringstream in(c.bytes);
        Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(typeid(*read), typeid(*variable)) << c.name;
        // The reader must stop exactly at the end of the record, or the next object in a longer
        // stream would start at the wrong byte.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.name;
        // Writing the object again compares all of its stored fields at once, including the nested
        // envelopes and functions.
        std::ostringstream again;
        Core::writeObject(again, read);
        EXPECT_EQ(hex(again.str()), hex(c.bytes)) << c.name;
    }
}

TEST_F(Registered, FlagBytesAreKeptAsStored)
{
    // 5 and 200 both count as true, but they must come back as 5 and 200. Reducing them to 1 on
    // reading would change the record when it is written again.
    std::string b = header("StringVariable", "S", "", 5, 0, 200);
    appendString(b, "v");
    std::istringstream in(b);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    EXPECT_TRUE(read->isConstant());
    EXPECT_FALSE(read->reinitOnChange());
    EXPECT_TRUE(read->isHidden());
    std::ostringstream out;
    Core::writeObject(out, read);
    EXPECT_EQ(hex(out.str()), hex(b));
}

TEST_F(Registered, UnknownPresenceBitsAreIgnored)
{
    std::string b = header("FloatVariable", "F", "", 0, 0, 0);
    appendF32(b, 1.0f);
    // 0xE0 sets bits 5 to 7, and 0xFF all bits of the second byte, while the five known bits stay
    // clear. No object follows, so treating one of these bits as an announcement would fail at the
    // end of the stream.
    b += bytes({0xE0, 0xFF});
    std::istringstream in(b);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    auto& variable = static_cast<Core::FloatVariable&>(*read);
    EXPECT_FALSE(variable.envelope());
    EXPECT_FALSE(variable.function());
}

TEST_F(Registered, CutRecordsKeepDefaults)
{
    const std::string full = [] {
        std::string b = header("Vector4Variable", "Color", "RGBA", 1, 1, 1);
        for (float f : {0.5f, 0.25f, 2.0f, 3.0f})
            appendF32(b, f);
        b += bytes({0x00, 0x00});
        return b;
    }();
    // Cut inside the vector: the components that arrived, the defaults after.
    const std::string cut = full.substr(0, full.size() - 2 - 2);
    // The cut removes the two presence bytes and the last two of the four bytes of w. A partial
    // number leaves its field alone, so w keeps its default of 1 instead of the 3 that was on its
    // way.
    std::istringstream in(cut);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    const auto& vector = static_cast<Core::Vector4Variable&>(*read).value();
    EXPECT_EQ(vector.x, 0.5f);
    EXPECT_EQ(vector.y, 0.25f);
    EXPECT_EQ(vector.z, 2.0f);
    EXPECT_EQ(vector.w, 1.0f);
    // With the presence bytes missing, no object is taken to follow, and the read ends without an
    // error.
    EXPECT_FALSE(static_cast<Core::Vector4Variable&>(*read).envelope());
}

TEST_F(Registered, EnumerationItemCountsFromTheStream)
{
    const struct {
        // The number of items the record claims, which may be negative or far more than it holds.
        std::int32_t count;
        int stored;
        // What must remain: a count below zero gives an empty list, and a count beyond the stored
        // items gives those that arrived. A claim of 1000000000 with two items present yields two.
        std::size_t expected;
    } cases[] = {
        {0, 0, 0}, {-1, 0, 0}, {-2147483647 - 1, 0, 0}, {1, 1, 1}, {2, 2, 2},
        {1000000000, 2, 2}, {2147483647, 0, 0},
    };
    for (const auto& c : cases) {
        std::string b = header("EnumVariable", "E", "", 0, 0, 0);
        // An index past the end of every list here. It is kept as read, so currentItem() finds
        // nothing, and only evaluation limits it.
        appendU32(b, 5);
        appendU32(b, static_cast<std::uint32_t>(c.count));
        for (int i = 0; i < c.stored; ++i) {
            appendString(b, "item");
            appendU32(b, static_cast<std::uint32_t>(i));
        }
        std::istringstream in(b);
        Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
        auto& variable = static_cast<Core::EnumVariable&>(*read);
        EXPECT_EQ(variable.items().size(), c.expected) << c.count;
        EXPECT_EQ(variable.currentIndex(), 5);
        EXPECT_EQ(variable.currentItem(), nullptr);
        Core::IntegerValue value;
        value.setValue(-9);
        variable.evaluate(0.0f, &value);
        // Each item's value is its own position, so the last of n items gives n - 1: two items
        // yield 1. With an empty list the marker -9 stays.
        EXPECT_EQ(value.value(), c.expected ? static_cast<std::int32_t>(c.expected) - 1 : -9);
    }
}

TEST_F(Registered, AnItemCutInItsValueIsDropped)
{
    std::string b = header("EnumVariable", "E", "", 0, 0, 0);
    appendU32(b, 0);
    appendU32(b, 2);
    appendString(b, "one");
    appendU32(b, 1);
    appendString(b, "two");
    // Only two of the four bytes of the second value are left. The item "two" must go as a whole
    // instead of entering the list with a value that was not read.
    b += bytes({0x02, 0x00});
    std::istringstream in(b);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    EXPECT_EQ(static_cast<Core::EnumVariable&>(*read).items().size(), 1u);
}

TEST_F(Registered, BadObjectsInsideAVariableFailTheRead)
{
    const struct {
        const char* name;
        // What follows the float value: the two presence bytes and then the object they announce,
        // or something else in its place.
        std::string tail;
        // A wrong class, an unknown name and a stream that ends too early all give the same type
        // message. A bad expression is different: the right class is found, and the error of its
        // parser comes through unchanged.
        std::string message;
    } cases[] = {
        {"unregistered function", bytes({0x02, 0x00}) + std::string("Nope\0", 5),
         "unable to read class Core::Function but found class Core::Streamable *"},
        {"envelope where a function belongs", bytes({0x02, 0x00}) + envelopeRecord(1.0f),
         "unable to read class Core::Function but found class Core::Streamable *"},
        {"function where the envelope belongs", bytes({0x01, 0x00}) + selRecord(0, "1"),
         "unable to read class Math::Envelope but found class Core::Streamable *"},
        {"stream ends before the function", bytes({0x02, 0x00}),
         "unable to read class Core::Function but found class Core::Streamable *"},
        {"bad expression", bytes({0x02, 0x00}) + selRecord(0, "(1"),
         "SEL Parser expected ')' but got ''"},
    };
    for (const auto& c : cases) {
        std::string b = header("FloatVariable", "F", "", 0, 0, 0);
        appendF32(b, 1.0f);
        b += c.tail;
        std::istringstream in(b);
        // Adds the row's name to any failure reported from inside the helper, which does not know
        // which row it is checking.
        SCOPED_TRACE(c.name);
        TestSupport::expectRuntimeError([&] { Core::readObject<Core::Variable>(in); }, c.message);
    }
}

TEST_F(Registered, VariablesNestedInEachOtherAreRefusedPastALimit)
{
    // A variable in the envelope slot of a variable, again and again: the
    // type check only comes after the inner object has been read.
    std::string b;
    // Every round opens a variable whose bit 0 announces an envelope, and the next round's header
    // starts that very object. None of them is complete, so the reader is as many calls deep as
    // the rounds it has read, and the limit must stop it before the stack runs out.
    for (int i = 0; i < 10000; ++i) {
        b += header("FloatVariable", "", "", 0, 0, 0);
        appendF32(b, 0.0f);
        b += bytes({0x01, 0x00});
    }
    std::istringstream in(b);
    // The message is the variable's own and not the registry's "objects nested too deeply", so the
    // variable's check is the one that has to act first.
    TestSupport::expectRuntimeError([&] { Core::readObject<Core::Variable>(in); },
                                    "variable nested too deeply");
}

}
