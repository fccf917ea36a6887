// The stream records of every variable kind, byte for byte, and reading
// cut, odd and hostile ones.
#include "core/CreatorRegistry.h"
#include "core/Function.h"
#include "params/SEL.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "math/VectorEnvelope.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

// Core and Math classes registered.
class VariableRecord : public RegistryFixture {
protected:
    // Envelopes inside a record are created from their class name, so the Math classes must be
    // registered before a test reads one.
    void SetUp() override
    {
        RegistryFixture::SetUp();
        Math::registerClasses();
    }
};

// Builds the object whose bytes envelopeRecord spells out: one linear key with the given value at
// time 0.
Core::Ref<Math::Envelope> constantEnvelope(float value)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(value, 0.0f));
    return envelope;
}

// The part common to the variable kinds tested here: class name, name, description, then the
// constant, reinit and hidden flags, one byte each. The flags are ints so that a test can store
// bytes other than 0 and 1.
std::string header(const std::string& stream, const std::string& name, const std::string& description,
                   int constant, int reinit, int hidden)
{
    std::string out;
    appendString(out, stream);
    appendString(out, name);
    appendString(out, description);
    out += static_cast<char>(constant);
    out += static_cast<char>(reinit);
    out += static_cast<char>(hidden);
    return out;
}

// Must stay in step with constantEnvelope: the value is the one part that varies, followed by the
// key's time of 0. The rest is fixed for an envelope with a single linear key.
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

// The expression is stored as its source text, so it gets parsed again on reading and a bad one
// can fail the read.
std::string selRecord(int mode, const std::string& text)
{
    std::string out;
    appendString(out, "SEL");
    appendU32(out, static_cast<std::uint32_t>(mode));
    appendString(out, text);
    return out;
}

// The object that selRecord describes, handed out as the base type that setFunction is given.
Core::Ref<Core::Function> selFunction(int mode, const std::string& text)
{
    Core::Ref<Core::SEL> sel(new Core::SEL);
    sel->setCombineMode(mode);
    sel->setExpression(text);
    return Core::Ref<Core::Function>(sel);
}

// Pairs an object with the bytes it must produce. The name is also the key by which
// EachComponentHandsTheFunctionItRead picks a record, so renaming a case means changing that table
// too.
struct RecordCase {
    const char* name;
    std::function<Core::Ref<Core::Variable>()> make;
    std::string bytes;
};

// The bytes are written out by hand, so a change in the stream format shows up even if writer and
// reader change together. Kinds that can be animated carry two presence bytes, low byte first: bit
// 0 stands for the envelope, bit 1 + n for the function of component n.
std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    {
        std::string b = header("FloatVariable", "Speed", "Beats per minute", 1, 0, 1);
        appendF32(b, 2.5f);
        // 0x03 is 0x01 for the envelope plus 0x02 for the function; the objects follow in that
        // order.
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
        // With both presence bytes zero, the record ends right after them. The value is not set on
        // the object, so its default of 0 is written.
        std::string b = header("FloatVariable", "A", "", 0, 1, 0);
        appendF32(b, 0.0f);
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
        // Stored as the unsigned pattern of the same 32 bits: -3 becomes 0xFFFFFFFD.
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
        // First the selected index, then the number of items, then name and value of each item.
        // Mul is the second item, so the index is 1, while its value is 9.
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
                             // Selects among the items already added, so it has to follow the
                             // addItem calls.
                             v->selectByName("Mul");
                             v->setReinitOnChange(true);
                             v->setEnvelope(constantEnvelope(1.0f));
                             return Core::Ref<Core::Variable>(v);
                         }, b});
    }
    {
        // A string variable has no presence bytes: its record ends with the text.
        std::string b = header("StringVariable", "Texture", "Texture", 1, 1, 0);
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
        // y is component 1, so its function has bit 2, which is 0x04. No bit for x is set and
        // nothing is stored for it.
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
        // 0x01 for the envelope plus 0x08 for the function of z, component 2. The vector envelope
        // is one object holding three envelope records in the order x, y, z.
        b += bytes({0x09, 0x00});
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
        // No value is set on the object, so the default of 0, 0, 0, 1 is written.
        std::string b = header("Vector4Variable", "Color", "RGBA Color", 0, 0, 0);
        for (float f : {0.0f, 0.0f, 0.0f, 1.0f})
            appendF32(b, f);
        // 0x02 for x plus 0x10 for w, component 3. The two functions follow in component order,
        // with no gap for y and z.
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

TEST_F(VariableRecord, EveryKindWritesItsRecordAndReadsItBack)
{
    for (const RecordCase& c : recordCases()) {
        Core::Ref<Core::Variable> variable = c.make();
        std::ostringstream out;
        Core::writeObject(out, variable);
        EXPECT_EQ(hex(out.str()), hex(c.bytes)) << c.name;

        // Reads the expected bytes and not those just written, so a fault in writing can't hide
        // one in reading.
        std::istringstream in(c.bytes);
        Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(typeid(*read), typeid(*variable)) << c.name;
        // The reader must take the whole record and stop there; leftover bytes would be taken for
        // the next object when records follow each other.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.name;
        std::ostringstream again;
        Core::writeObject(again, read);
        EXPECT_EQ(hex(again.str()), hex(c.bytes)) << c.name;
    }
}

// The functions read are the ones each component hands out: the expression
// "time" at 4 is 4, "1" and "3" are themselves; a component without one
// hands none.
TEST_F(VariableRecord, EachComponentHandsTheFunctionItRead)
{
    // Where present is false, expected is not looked at. The Vector4 record has functions on x and
    // w, so component 1 checks that the gap stays empty and component 3 that the second function
    // did not slide into it.
    const struct {
        const char* record;
        std::size_t component;
        bool present;
        float expected;
    } cases[] = {
        {"float, envelope and function", 0, true, 4.0f},
        {"integer, function", 0, true, 1.0f},
        {"vector4, x and w functions", 0, true, 1.0f},
        {"vector4, x and w functions", 1, false, 0.0f},
        {"vector4, x and w functions", 3, true, 3.0f},
    };
    const std::vector<RecordCase> records = recordCases();
    for (const auto& c : cases) {
        const std::string what = std::string(c.record) + " component " + std::to_string(c.component);
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const RecordCase& r) { return std::string(r.name) == c.record; });
        ASSERT_NE(record, records.end()) << what;
        std::istringstream in(record->bytes);
        const Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
        Core::Ref<Core::Function> function;
        // Scalar kinds have a single function and ignore the component number. Vector2 and Vector3
        // have no branch here, so a row for them would leave function empty.
        if (auto* scalar = dynamic_cast<Core::ScalarVariable*>(read.get()))
            function = scalar->function();
        else if (auto* vector = dynamic_cast<Core::Vector4Variable*>(read.get()))
            function = vector->function(c.component);
        if (!c.present) {
            EXPECT_FALSE(function) << what;
            continue;
        }
        ASSERT_TRUE(function) << what;
        EXPECT_EQ(function->evaluate(4.0f), c.expected) << what;
    }
}

// Each flag byte meets 0, 1 and a larger byte: only 0 is false.
TEST_F(VariableRecord, FlagBytesAreKeptAsStored)
{
    // Over the three rows each flag sees 0, 1 and a larger byte. A stored 200 must read as true
    // and also be written back as 200, so reducing it to a bool on reading would fail the
    // comparison.
    const struct {
        int constant;
        int reinit;
        int hidden;
    } cases[] = {{5, 0, 200}, {0, 1, 1}, {1, 200, 0}};
    for (const auto& c : cases) {
        const std::string what = "flags " + std::to_string(c.constant) + " " + std::to_string(c.reinit) +
                                 " " + std::to_string(c.hidden);
        std::string b = header("StringVariable", "S", "", c.constant, c.reinit, c.hidden);
        appendString(b, "v");
        std::istringstream in(b);
        Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
        EXPECT_EQ(read->isConstant(), c.constant != 0) << what;
        EXPECT_EQ(read->reinitOnChange(), c.reinit != 0) << what;
        EXPECT_EQ(read->isHidden(), c.hidden != 0) << what;
        std::ostringstream out;
        Core::writeObject(out, read);
        EXPECT_EQ(hex(out.str()), hex(b)) << what;
    }
}

TEST_F(VariableRecord, UnknownPresenceBitsAreIgnored)
{
    std::string b = header("FloatVariable", "F", "", 0, 0, 0);
    appendF32(b, 1.0f);
    // Sets the bits above 0x10, while those for the envelope and for up to four functions stay
    // clear. The stream ends here, so taking one of the set bits as an object to read would fail.
    b += bytes({0xE0, 0xFF});
    std::istringstream in(b);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    auto& variable = static_cast<Core::FloatVariable&>(*read);
    EXPECT_FALSE(variable.envelope());
    EXPECT_FALSE(variable.function());
}

TEST_F(VariableRecord, CutRecordsKeepDefaults)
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
    std::istringstream in(cut);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    const auto& vector = static_cast<Core::Vector4Variable&>(*read).value();
    EXPECT_EQ(vector.x, 0.5f);
    EXPECT_EQ(vector.y, 0.25f);
    EXPECT_EQ(vector.z, 2.0f);
    EXPECT_EQ(vector.w, 1.0f);
    // Missing presence bytes count as nothing present, so the read ends without an error.
    EXPECT_FALSE(static_cast<Core::Vector4Variable&>(*read).envelope());
}

TEST_F(VariableRecord, EnumerationItemCountsFromTheStream)
{
    // Zero and negative counts give no items. A count beyond what is stored gives the items that
    // arrived: 1000000000 with two stored yields 2. The lowest int is written as a subtraction
    // because 2147483648 does not fit an int.
    const struct {
        std::int32_t count;
        int stored;
        std::size_t expected;
    } cases[] = {
        {0, 0, 0}, {-1, 0, 0}, {-2147483647 - 1, 0, 0}, {1, 1, 1}, {2, 2, 2},
        {1000000000, 2, 2}, {2147483647, 0, 0},
    };
    for (const auto& c : cases) {
        std::string b = header("EnumVariable", "E", "", 0, 0, 0);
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
        // Index 5 lies past the end in every row. It is kept as read and there is no current item,
        // yet evaluate falls back to the last item. Item values are 0, 1 and so on, so two items
        // give 1; with no items the value stays -9.
        EXPECT_EQ(variable.currentIndex(), 5);
        EXPECT_EQ(variable.currentItem(), nullptr);
        Core::IntegerValue value;
        value.setValue(-9);
        variable.evaluate(0.0f, &value);
        EXPECT_EQ(value.value(), c.expected ? static_cast<std::int32_t>(c.expected) - 1 : -9);
    }
}

TEST_F(VariableRecord, AnItemCutInItsValueIsDropped)
{
    std::string b = header("EnumVariable", "E", "", 0, 0, 0);
    appendU32(b, 0);
    appendU32(b, 2);
    appendString(b, "one");
    appendU32(b, 1);
    appendString(b, "two");
    // Just two of the four bytes of the second item's value, so that item is left out and the
    // first stays.
    b += bytes({0x02, 0x00});
    std::istringstream in(b);
    Core::Ref<Core::Variable> read = Core::readObject<Core::Variable>(in);
    EXPECT_EQ(static_cast<Core::EnumVariable&>(*read).items().size(), 1u);
}

TEST_F(VariableRecord, BadObjectsInsideAVariableFailTheRead)
{
    // An unknown class name, an object of the wrong type and an early end of the stream give the
    // same kind of message, which names the type wanted and not what was found. A bad expression
    // surfaces with the parser's own message.
    const struct {
        const char* name;
        std::string tail;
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
        // The header and value are sound in each case, so the failure has to come from the tail.
        std::istringstream in(b);
        SCOPED_TRACE(c.name);
        TestSupport::expectRuntimeError([&] { Core::readObject<Core::Variable>(in); }, c.message);
    }
}

TEST_F(VariableRecord, VariablesNestedInEachOtherAreRefusedPastALimit)
{
    // A variable in the envelope slot of a variable, again and again: the
    // type check only comes after the inner object has been read.
    std::string b;
    // Each round ends with the envelope bit set, so the next variable is read as that envelope,
    // one level deeper. The depth limit must end this with an error before 10000 levels use up the
    // call stack.
    for (int i = 0; i < 10000; ++i) {
        b += header("FloatVariable", "", "", 0, 0, 0);
        appendF32(b, 0.0f);
        b += bytes({0x01, 0x00});
    }
    std::istringstream in(b);
    TestSupport::expectRuntimeError([&] { Core::readObject<Core::Variable>(in); },
                                    "variable nested too deeply");
}

}
