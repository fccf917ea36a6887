/*
 * Checks how parameter variables form the value they hand out and when a change to them makes the
 * owning node start over. An evaluation takes the envelope's value, if there is one, into the
 * stored value, then joins the function's result to it by the function's combine mode and writes
 * that to the caller's value object. Helpers build functions and envelopes with known results, so
 * expected numbers can be worked out by hand. The later tests put variables into a node that is
 * also their map and log its release and init calls. There the order of the steps matters: owner
 * first, then the variable, then the flag that turns notification on.
 */
#include "core/CreatorRegistry.h"
#include "core/Function.h"
#include "core/Node.h"
#include "params/SEL.h"
#include "core/FrequencyBands.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "params/VariableMap.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/FFTFunction.h"
#include "math/PeriodicFunction.h"
#include "math/Random.h"
#include "math/RandomFunction.h"
#include "math/VectorEnvelope.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Core and Math classes registered, the spectrum silent.
class Registered : public RegistryFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the Math classes are registered on top of what it
        // sets up. The spectrum is storage shared between tests, hence cleared before and after
        // each one.
        RegistryFixture::SetUp();
        Math::registerClasses();
        Music::spectrumStorage().fill(0.0f);
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        // Removes what a test wrote, such as the 0.75 in band 3, before another test reads the
        // spectrum.
        Music::spectrumStorage().fill(0.0f);
    }
};

// A function with a fixed value that counts its evaluations.
class FixedFunction : public Core::Function {
public:
    // The mode is set on the function, not on the variable, so the same variable changes its
    // arithmetic with the function it is given.
    FixedFunction(float value, std::int32_t mode) : m_value(value) { setCombineMode(mode); }
    float evaluate(float) override
    {
        // Counted before returning, whatever the time is, so the count equals the number of calls
        // the variable made.
        ++m_evaluations;
        return m_value;
    }
    int evaluations() const { return m_evaluations; }

private:
    float m_value;
    int m_evaluations = 0;
};

// Returns the base type, which hides the counter. A test that wants evaluations() has to create
// the FixedFunction itself and keep a typed reference.
Core::Ref<Core::Function> fixed(float value, std::int32_t mode)
{
    return Core::Ref<Core::Function>(new FixedFunction(value, mode));
}

// Linear from (0, 0) to (1, 10), constant outside.
Core::Ref<Math::Envelope> ramp()
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    // The value stands before the time in these arguments: the key below is value 10 at time 1, so
    // time 0.25 gives 2.5 and time 0.5 gives 5.
    envelope->insertKey(Math::EnvelopeKey::create(3, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0));
    envelope->insertKey(Math::EnvelopeKey::create(3, 10.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0));
    return envelope;
}

// One key at time 0 is enough for a constant, because an envelope holds its end values outside its
// keys; the tests read it at 0.25 as well as at 0.
Core::Ref<Math::Envelope> constantEnvelope(float value)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::create(3, value, 0.0f, 0, 0, 0, 0, 0, 0, 0));
    return envelope;
}

// Expected results for a stored value of 2 and a function that yields 0.5.
struct CombineCase {
    std::int32_t mode;
    float expected;
};

TEST(FloatVariableCombine, EachModeOnTheConstant)
{
    // Mode 0 adds (2 + 0.5), 1 subtracts (2 - 0.5), 2 multiplies (2 * 0.5). Modes outside these,
    // here 3 and -1, ignore the function's result and leave 2.
    const CombineCase cases[] = {{0, 2.5f}, {1, 1.5f}, {2, 1.0f}, {3, 2.0f}, {-1, 2.0f}};
    for (const CombineCase& c : cases) {
        Core::FloatVariable variable;
        variable.setValue(2.0f);
        variable.setFunction(fixed(0.5f, c.mode));
        Core::FloatValue value;
        variable.evaluate(0.0f, &value);
        EXPECT_EQ(value.value(), c.expected) << "mode " << c.mode;
        // The combined result goes to the caller only. If it were stored, a second evaluation
        // would start from 2.5 instead of 2 and the value would drift.
        EXPECT_EQ(variable.value(), 2.0f);
    }
}

// Every function class by every mode, on a constant and on an envelope;
// the base value is 2 either way and each function yields r at t = 0.25.
struct FunctionCase {
    const char* name;
    // Builds a new function for each combination, since the mode is set on the object and the
    // random function has to start from a fresh seed.
    std::function<Core::Ref<Core::Function>()> make;
    float r;
};

TEST_F(Registered, FloatVariableCombinesEveryFunctionByEveryMode)
{
    // The "spectrum" case reads this band through setBand(3), which is where its expected 0.75
    // comes from.
    Music::spectrumStorage()[3] = 0.75f;
    const FunctionCase functions[] = {
        {"sinus", [] { return Core::Ref<Core::Function>(new Math::SinusFunction); }, 0.5f},
        {"saw", [] { return Core::Ref<Core::Function>(new Math::SawToothFunction); }, 0.25f},
        {"inverse saw", [] { return Core::Ref<Core::Function>(new Math::InvSawToothFunction); }, 0.75f},
        {"triangle", [] { return Core::Ref<Core::Function>(new Math::TriangleFunction); }, 0.5f},
        {"quad", [] { return Core::Ref<Core::Function>(new Math::QuadFunction); }, 0.0f},
        {"random", [] {
             // Seeding here and again in the lambda that works out r makes both take the same
             // number from the generator. Without it the expected value would depend on the draws
             // made by earlier cases.
             Math::setRandomSeed(1);
             return Core::Ref<Core::Function>(new Math::RandomFunction);
         }, [] {
             // This lambda is called on the spot while the table is built. It takes the first
             // number after seed 1 and maps it with * 0.5 + 1.
             Math::setRandomSeed(1);
             return Math::nextRandom() * 0.5f + 1.0f;
         }()},
        {"spectrum", [] {
             // Held by its own type until the band is set, because the base class reference that
             // is returned offers no setBand.
             Core::Ref<Math::FFTFunction> fft(new Math::FFTFunction);
             fft->setBand(3);
             return Core::Ref<Core::Function>(fft);
         }, 0.75f},
        {"expression", [] {
             // At time 0.25 the expression yields 0.25 * 2 = 0.5.
             Core::Ref<Core::SEL> sel(new Core::SEL);
             sel->setExpression("time * 2");
             return Core::Ref<Core::Function>(sel);
         }, 0.5f},
    };
    // The same arithmetic written out independently of the variable. Mode 7 stands for the unknown
    // modes, which keep the base value.
    const struct {
        std::int32_t mode;
        float (*combine)(float, float);
    } modes[] = {
        {0, [](float v, float r) { return v + r; }},
        {1, [](float v, float r) { return v - r; }},
        {2, [](float v, float r) { return v * r; }},
        {7, [](float v, float) { return v; }},
    };
    // The second pass takes the base 2 from an envelope instead of the stored value; the results
    // must not differ between the two.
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
                // Time 0.25 tells the saw (0.25) from its inverse (0.75). The comparison below
                // allows for rounding, since a sine is not exact in float.
                variable.evaluate(0.25f, &value);
                EXPECT_FLOAT_EQ(value.value(), m.combine(2.0f, f.r))
                    << f.name << " mode " << m.mode << (enveloped ? " enveloped" : "");
            }
        }
    }
}

// With an envelope set, the stored value is just the result of the last evaluation: 99 gives way
// to 2.5, and the 7 set later lasts until the next evaluation makes it 5.
TEST(FloatVariableEnvelope, OverwritesTheStoredValue)
{
    Core::FloatVariable variable;
    variable.setValue(99.0f);
    variable.setEnvelope(ramp());
    Core::FloatValue value;
    variable.evaluate(0.25f, &value);
    EXPECT_EQ(value.value(), 2.5f);
    EXPECT_EQ(variable.value(), 2.5f);
    variable.setValue(7.0f);
    // A null value object is allowed. The envelope is still evaluated and stored, which callers
    // can use to bring the variable to a time without reading it.
    variable.evaluate(0.5f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
}

// The function runs even when there is nowhere to put its result, so a function that changes from
// call to call keeps the same pace whether or not a value is asked for.
TEST(FloatVariableEnvelope, FunctionsAdvanceWithoutAValue)
{
    Core::FloatVariable variable;
    // Kept by its own type so that the count can be read after the variable has used it.
    Core::Ref<FixedFunction> function(new FixedFunction(1.0f, 0));
    variable.setFunction(Core::Ref<Core::Function>(function));
    variable.evaluate(0.0f, nullptr);
    variable.evaluate(0.0f, nullptr);
    EXPECT_EQ(function->evaluations(), 2);
}

// A variable that cannot supply the kind of value it is given must leave that object alone instead
// of converting or clearing it. Each object therefore starts with a marker that would visibly
// change.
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
    Core::Variable* variables[] = {&floatVariable, &integerVariable, &stringVariable,
                                   &vectorVariable, &enumVariable};

    for (Core::Variable* variable : variables) {
        Core::FloatValue f;
        f.setValue(-1.0f);
        Core::StringValue s;
        s.setValue("keep");
        // Left at its default (0, 0, 0, 1), which serves as the marker: the Vector3 variable must
        // not write its three components into a wider vector.
        Core::Vector4Value v4;
        Core::Vector2Value v2;
        v2.setValue(Math::Vector2(8, 9));
        variable->evaluate(0.0f, &v4);
        variable->evaluate(0.0f, &v2);
        // The float variable is the one in this list that does write a FloatValue. The integer
        // variable is not converted, so -1 stays there.
        if (variable != &floatVariable) {
            variable->evaluate(0.0f, &f);
            EXPECT_EQ(f.value(), -1.0f);
        }
        // The enumeration stays in this check although its item has a name: it does not hand that
        // out as a plain string.
        if (variable != &stringVariable) {
            variable->evaluate(0.0f, &s);
            EXPECT_EQ(s.value(), "keep");
        }
        EXPECT_EQ(v4.value().x, 0.0f);
        EXPECT_EQ(v4.value().w, 1.0f);
        EXPECT_EQ(v2.value().x, 8.0f);
    }
    // The opposite direction of the conversion: the float variable holds 3 but leaves the 5 in
    // place.
    Core::IntegerValue i;
    i.setValue(5);
    floatVariable.evaluate(0.0f, &i);
    EXPECT_EQ(i.value(), 5);
}

// The envelope's value is floored into the stored integer first; the function's result is then
// added to that integer and the sum floored again.
TEST(IntegerVariable, FloorsEnvelopeAndCombinedValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.7 with 0.6 gives 2, not 3: 2.7 is stored as 2, and 2.6 floors to 2. Negative values go
    // down, so -0.5 becomes -1, and -1 + 0.25 becomes -1 again. NaN turns into 0 and values beyond
    // 32 bits stop at the nearest limit, in both steps.
    const struct {
        float envelope;
        float add;
        // The variable's own value after the evaluation, without the function's part.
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
        // With 5 and NaN the two results part: the stored value stays 5 while the value handed out
        // is 0.
        EXPECT_EQ(variable.value(), c.stored) << c.envelope << " + " << c.add;
        EXPECT_EQ(value.value(), c.expected) << c.envelope << " + " << c.add;
    }
}

// Three items whose values are 10 times their place plus 10, so a place mistaken for a value gives
// a wrong number.
class Enumeration : public testing::Test {
protected:
    void SetUp() override
    {
        m_variable.addItem("a", 10);
        m_variable.addItem("b", 20);
        m_variable.addItem("c", 30);
    }
    Core::EnumVariable m_variable;
};

// The stored index is the floored envelope and may lie outside the list. Only the index used for
// output, with the function's result added, is limited to the places 0 to 2.
TEST_F(Enumeration, SelectsTheItemLimitedToTheList)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Envelope 7 is stored as 7 and yields "c"; 1 + 6.9 floors to 7 and also ends at "c" while 1
    // stays stored. 0 - 0.5 floors to -1 and is raised to "a". A NaN sum counts as 0, so index 1
    // with NaN yields "a".
    const struct {
        bool envelope;
        float index;
        float add;
        std::int32_t storedIndex;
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
        Core::EnumVariable variable = {};
        // A new variable takes over the fixture's items for each case, so no envelope or index is
        // left from the case before.
        for (const auto& item : m_variable.items())
            variable.addItem(item.name, item.value);
        // Without an envelope the place is reached through its value: index 1 looks for 1 * 10 +
        // 10 = 20.
        if (c.envelope)
            variable.setEnvelope(constantEnvelope(c.index));
        else
            variable.selectByValue(static_cast<std::int32_t>(c.index * 10 + 10));
        variable.setFunction(fixed(c.add, 0));
        // One selection serves two kinds of value: the integer receives the item's number, the
        // enumeration value its name and number together.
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

// With the two additions the list is a 10, b 20, c 30, b 40, d 10. "b" finds place 1, not 3, and
// 10 finds place 0, not 4. A search without a match keeps the place it had.
TEST_F(Enumeration, SelectionFindsTheFirstMatch)
{
    m_variable.addItem("b", 40);
    m_variable.addItem("d", 10);
    m_variable.selectByName("b");
    EXPECT_EQ(m_variable.currentIndex(), 1);
    m_variable.selectByName("zz");
    EXPECT_EQ(m_variable.currentIndex(), 1);
    m_variable.selectByValue(10);
    EXPECT_EQ(m_variable.currentIndex(), 0);
    m_variable.selectByValue(40);
    EXPECT_EQ(m_variable.currentIndex(), 3);
    m_variable.selectByValue(99);
    EXPECT_EQ(m_variable.currentIndex(), 3);
    // Stops the test here on null, since the next line reads through the pointer.
    ASSERT_NE(m_variable.currentItem(), nullptr);
    EXPECT_EQ(m_variable.currentItem()->name, "b");
    EXPECT_EQ(m_variable.currentValue(), 40);
}

TEST(EnumVariableEmpty, WritesNothingAndHasNoCurrentItem)
{
    Core::EnumVariable variable;
    // Evaluation stores index 2 although the list has no items; the checks after addItem depend on
    // that.
    variable.setEnvelope(constantEnvelope(2.0f));
    Core::IntegerValue integer;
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
    // The stored index is still 2 and the list has one item, so there is no current item.
    // Evaluation limits the index to the list instead and therefore writes 5 on the last line.
    EXPECT_EQ(variable.currentItem(), nullptr);
    variable.evaluate(0.0f, &integer);
    EXPECT_EQ(integer.value(), 5);
}

// Functions belong to single components. Only y has one, multiplying 2 by 0.5; x and z come out as
// stored.
TEST(VectorVariable, ComponentsWithoutAFunctionKeepTheStoredValue)
{
    Core::Vector3Variable variable;
    variable.setValue(Math::Vector3(1, 2, 3));
    variable.setFunction(1, fixed(0.5f, 2));
    // The components of a Vector3 are 0 to 2. A function for component 3 is dropped without an
    // error, and asking for it returns an empty reference.
    variable.setFunction(3, fixed(100.0f, 0));
    EXPECT_FALSE(variable.function(3));
    Core::Vector3Value value;
    variable.evaluate(0.0f, &value);
    EXPECT_EQ(value.value().x, 1.0f);
    EXPECT_EQ(value.value().y, 1.0f);
    EXPECT_EQ(value.value().z, 3.0f);
    // As with floats, the combined 1 is handed out and the stored 2 remains.
    EXPECT_EQ(variable.value().y, 2.0f);
}

TEST(VectorVariable, EachComponentHasItsOwnMode)
{
    Core::Vector4Variable variable;
    // The default of a four-component variable has w = 1, not 0.
    EXPECT_EQ(variable.value().w, 1.0f);
    Core::Ref<Math::Vector4Envelope> envelope(new Math::Vector4Envelope(
        constantEnvelope(1), constantEnvelope(2), constantEnvelope(3), constantEnvelope(4)));
    variable.setEnvelope(envelope);
    // Component i gets mode i, each function yielding 2: 1 + 2 = 3, 2 - 2 = 0, 3 * 2 = 6, and 4
    // unchanged because mode 3 combines nothing.
    for (int i = 0; i < 4; ++i)
        variable.setFunction(static_cast<std::size_t>(i), fixed(2.0f, i));
    Core::Vector4Value value;
    variable.evaluate(0.0f, &value);
    EXPECT_EQ(value.value().x, 3.0f);
    EXPECT_EQ(value.value().y, 0.0f);
    EXPECT_EQ(value.value().z, 6.0f);
    EXPECT_EQ(value.value().w, 4.0f);
    // The stored vector holds the envelope's 3, without the function's factor.
    EXPECT_EQ(variable.value().z, 3.0f);
}

TEST(StringVariable, SameAtEveryTimeAndTimelessShifts)
{
    Core::StringVariable variable;
    variable.setValue("tex.png");
    // Time changes reach a string variable like any other but have nothing to move.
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
    // The ramp now runs from time 1 to 2, so its middle value 5 is found at 1.5.
    variable.shiftTimes(1.0f);
    variable.evaluate(1.5f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
    // Stretches times by 2 about time 1: the key at 1 stays, the key at 2 moves to 3, and the
    // middle is now at 2.
    variable.scaleTimes(1.0f, 2.0f);
    variable.evaluate(2.0f, nullptr);
    EXPECT_EQ(variable.value(), 5.0f);
    // Without an envelope both calls have nothing to act on and the stored 0 remains.
    Core::FloatVariable bare;
    bare.shiftTimes(1.0f);
    bare.scaleTimes(0.0f, 2.0f);
    bare.evaluate(0.0f, nullptr);
    EXPECT_EQ(bare.value(), 0.0f);
}

// A node that counts how often it is re-initialised.
class CountingNode : public Core::Node, public Core::VariableMap {
public:
    // One letter per call keeps the order as well as the number: "ri" is one release followed by
    // one init.
    void init() override { m_log += "i"; }
    void release() override { m_log += "r"; }
    // The qualified name is needed here and in write; a plain read(in) would call this override
    // again without end.
    void read(std::istream& in) override { Core::VariableMap::read(in); }
    void write(std::ostream& out) const override { Core::VariableMap::write(out); }
    std::string m_log;
};

TEST(ReinitOnChange, EverySetterOfValueEnvelopeOrItemNotifies)
{
    CountingNode node;
    // The node owns its own map, so a variable added to it reports its changes back to this node.
    node.setOwner(&node);
    // Each change runs once with the flag on and once with it off. Values and envelopes notify
    // even when they set what is already there, such as 0 on a fresh float or a null envelope;
    // functions do not notify.
    const struct {
        const char* name;
        std::function<Core::Ref<Core::Variable>()> make;
        std::function<void(Core::Variable&)> change;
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
             // Two items share a name, so the lookup by name ends at the first and the lookup by
             // value at the second. Both notify, addItem does not: "riri", not three pairs.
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
             // The list is empty, so neither lookup matches and the owner hears nothing.
             auto& e = static_cast<Core::EnumVariable&>(v);
             e.selectByName("zz");
             e.selectByValue(4);
         }, ""},
    };
    for (const auto& c : cases) {
        Core::Ref<Core::Variable> variable = c.make();
        node.add("V", variable, "");
        variable->setReinitOnChange(true);
        // Forgets what adding the variable and setting the flag may have logged, so that the log
        // shows the change alone.
        node.m_log.clear();
        c.change(*variable);
        EXPECT_EQ(node.m_log, c.log) << c.name;
        variable->setReinitOnChange(false);
        node.m_log.clear();
        c.change(*variable);
        EXPECT_EQ(node.m_log, "") << c.name;
    }
}

// Three items on a counting owner, the current one placed by an envelope
// that is then taken away, so that the place does not come from a lookup.
// The first item's value is 0, as the first drawing mode's; the others'
// differ from their places, so a lookup that confuses the two shows.
struct ThreeItems {
    struct Item {
        const char* name;
        std::int32_t value;
    };
    static constexpr Item kItems[] = {{"first", 0}, {"middle", 7}, {"last", -2}};

    explicit ThreeItems(std::size_t current)
    {
        node.setOwner(&node);
        node.add("V", variable, "");
        for (const auto& item : kItems)
            variable->addItem(item.name, item.value);
        variable->setEnvelope(constantEnvelope(static_cast<float>(current)));
        // Stores the envelope's value as the index; setting the envelope alone would not move it.
        variable->evaluate(0.0f, nullptr);
        // Has to go before a test selects an item: a later evaluation would otherwise put the old
        // index back. The flag follows last, so that this preparation is not notified.
        variable->setEnvelope(nullptr);
        variable->setReinitOnChange(true);
        node.m_log.clear();
    }

    CountingNode node;
    Core::Ref<Core::EnumVariable> variable{new Core::EnumVariable};
};

// Every item chosen from every item, by name and by value: the first after
// another, the last after the first, each again after itself.
TEST(ReinitOnChange, EveryItemIsChosenFromEveryOtherAndNotifies)
{
    const auto& items = ThreeItems::kItems;
    for (std::size_t from = 0; from < std::size(items); ++from)
        for (std::size_t to = 0; to < std::size(items); ++to)
            for (const bool byName : {true, false}) {
                const std::string what = std::string(byName ? "by name " : "by value ") + items[to].name +
                                         " after " + items[from].name;
                // Built anew for each combination, as the selection below changes the place it
                // started from.
                ThreeItems three(from);
                ASSERT_EQ(three.variable->currentIndex(), static_cast<std::int32_t>(from)) << what;
                if (byName)
                    three.variable->selectByName(items[to].name);
                else
                    three.variable->selectByValue(items[to].value);
                EXPECT_EQ(three.variable->currentIndex(), static_cast<std::int32_t>(to)) << what;
                // One pair, also when the item was already the current one: selecting it again
                // counts as a change.
                EXPECT_EQ(three.node.m_log, "ri") << what;
                Core::EnumValue chosen;
                // Evaluation must keep the index that the lookup set and hand out that item,
                // including the value 0 and the negative one.
                three.variable->evaluate(0.0f, &chosen);
                EXPECT_EQ(chosen.itemName(), items[to].name) << what;
                EXPECT_EQ(chosen.value(), items[to].value) << what;
            }
}

// A name or value no item has leaves the current item, wherever it is, and
// the owner alone.
TEST(ReinitOnChange, NoMatchKeepsTheItemAndNotifiesNobody)
{
    // 1 and 2 are places in the list but no item's value (those are 0, 7 and -2), so a lookup that
    // compares places would match here. The names differ by a capital or a trailing blank, so the
    // comparison must be exact.
    const struct {
        const char* what;
        std::size_t current;
        const char* name;
        std::int32_t value;
    } cases[] = {
        {"nothing at the last", 2, "", 99},
        {"another case and a place at the middle", 1, "First", 1},
        {"a place at the last", 2, "0", 2},
        {"a longer name at the middle", 1, "first ", -1},
    };
    for (const auto& c : cases)
        for (const bool byName : {true, false}) {
            const std::string what = std::string(c.what) + (byName ? " by name" : " by value");
            ThreeItems three(c.current);
            if (byName)
                three.variable->selectByName(c.name);
            else
                three.variable->selectByValue(c.value);
            EXPECT_EQ(three.variable->currentIndex(), static_cast<std::int32_t>(c.current)) << what;
            EXPECT_EQ(three.node.m_log, "") << what;
        }
}

TEST(ReinitOnChange, WithoutOwnerNobodyIsNotified)
{
    Core::FloatVariable variable;
    // The flag is on but the variable is in no map. Both the setter and the direct reinitOwner()
    // call must cope with a null owner.
    variable.setReinitOnChange(true);
    variable.setValue(1.0f);
    variable.reinitOwner();
    EXPECT_EQ(variable.owner(), nullptr);
}

// A tool sets values without the owner's release and init (they acquire GL
// objects it may have no context for); the flag is as it was afterwards.
TEST(ReinitOnChange, AQuietChangeNotifiesNobodyAndPutsTheFlagBack)
{
    for (const bool reinit : {true, false}) {
        CountingNode node;
        node.setOwner(&node);
        Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
        node.add("V", variable, "");
        variable->setReinitOnChange(reinit);
        {
            // Notification is off for as long as this object lives; the end of the block puts the
            // flag back.
            Core::QuietChange quiet(*variable);
            variable->setValue(1.0f);
            EXPECT_EQ(node.m_log, "") << reinit;
        }
        // The flag returns to what it was, not simply to true, hence the run that starts with
        // false.
        EXPECT_EQ(variable->reinitOnChange(), reinit);
        variable->setValue(2.0f);
        EXPECT_EQ(node.m_log, reinit ? "ri" : "") << reinit;
    }
}

// Declares its parameter the way effects do, inside its own constructor:
// owner first, then the declaration, the flag and the default.
class DeclaringNode : public Core::Node, public Core::VariableMap {
public:
    explicit DeclaringNode(bool flagFirst)
    {
        setOwner(this);
        add("Texture", Core::Ref<Core::Variable>(new Core::StringVariable), "Texture name");
        // The lookup gives the base type, so the setters need a cast. The reference stays in scope
        // while the raw pointer taken from it is used.
        Core::Ref<Core::Variable> found = VariableMap::find("Texture");
        auto* texture = dynamic_cast<Core::StringVariable*>(found.get());
        // With the flag set first, the default value triggers release and init while this
        // constructor is still running. The members are initialised by then, and the virtual calls
        // reach the overrides of this class.
        if (flagFirst) {
            texture->setReinitOnChange(true);
            texture->setConstant(true);
            texture->setValue("default.png");
        } else {
            // In this order the default is stored quietly, and no init happens until a later
            // change.
            texture->setValue("default.png");
            texture->setReinitOnChange(true);
            texture->setConstant(true);
        }
    }
    void init() override
    {
        // Reads the parameter back through the map, so m_bound shows the value that was in force
        // when init ran.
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

    // Empty before the first init and between a release and the next init.
    std::string m_bound;
    int m_inits = 0;
    int m_releases = 0;
};

TEST(ReinitOnChange, OwnerDeclaringInItsConstructorSurvives)
{
    for (bool flagFirst : {true, false}) {
        Core::Ref<DeclaringNode> node(new DeclaringNode(flagFirst));
        // The notification can come during construction, before this reference holds the node. A
        // count of 1 shows that it neither left a reference behind nor took one away.
        EXPECT_EQ(node->getRefCount(), 1);
        EXPECT_EQ(node->m_inits, flagFirst ? 1 : 0);
        EXPECT_EQ(node->m_bound, flagFirst ? "default.png" : "");
        Core::Ref<Core::Variable> texture = node->VariableMap::find("Texture");
        EXPECT_EQ(texture->owner(), node.get());
        // The flag is on by now in either order, so this change rebinds the node in both runs.
        static_cast<Core::StringVariable&>(*texture).setValue("other.png");
        EXPECT_EQ(node->m_bound, "other.png");
        EXPECT_EQ(node->getRefCount(), 1);
        // The node goes while the test still holds the variable, which therefore outlives its
        // owner.
        node.reset();
        // The map cleared the back link when the node went.
        EXPECT_EQ(texture->owner(), nullptr);
        // The flag is still on; with the owner cleared, the setter has nobody to call and must not
        // reach the destroyed node.
        static_cast<Core::StringVariable&>(*texture).setValue("late.png");
    }
}

}
