/*
 * Checks a map of named variables, both bare and as the parameters of a node: reading, writing,
 * replacing, removing, and evaluating by name or through a slot. The record helpers build stream
 * bytes by hand, so that reads are tested against a fixed layout. DeclaredMap starts from a node
 * with two declared variables; its tests mostly pass a body to readBody and then look at what was
 * kept, replaced or added. Tests on bare maps cover write order, ownership, handle counts and time
 * changes.
 */
#include "core/CreatorRegistry.h"
#include "core/Node.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "params/VariableMap.h"
#include "math/Classes.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

// Reading and writing go straight to the map, so the stream form of this node is exactly a map
// body.
class TestNode : public Core::Node, public Core::VariableMap {
public:
    using Core::VariableMap::find;
    void init() override {}
    void release() override {}
    void read(std::istream& in) override { Core::VariableMap::read(in); }
    void write(std::ostream& out) const override { Core::VariableMap::write(out); }
};

Core::Ref<Core::FloatVariable> floatVariable(float value)
{
    Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
    variable->setValue(value);
    return variable;
}

// Order: class name, name, description, three flag bytes with reinit in the middle, value, two
// presence bytes. Zero presence bytes mean no envelope or function follows, so another record can
// start directly after.
std::string floatRecord(const std::string& name, const std::string& description, float value,
                        int reinit)
{
    std::string out;
    appendString(out, "FloatVariable");
    appendString(out, name);
    appendString(out, description);
    out += bytes({0, reinit, 0});
    appendF32(out, value);
    out += bytes({0, 0});
    return out;
}

std::string integerRecord(const std::string& name, std::int32_t value)
{
    std::string out;
    appendString(out, "IntegerVariable");
    appendString(out, name);
    appendString(out, "");
    out += bytes({0, 0, 0});
    appendU32(out, static_cast<std::uint32_t>(value));
    out += bytes({0, 0});
    return out;
}

std::string mapBody(const std::vector<std::string>& records)
{
    std::string out;
    appendU32(out, static_cast<std::uint32_t>(records.size()));
    for (const std::string& record : records)
        out += record;
    return out;
}

// A node that declared "Color" and "Angle" as its constructor would.
class DeclaredMap : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        Math::registerClasses();
        // Has to come before the adds: a variable gets the owner the map has at the moment it is
        // put in.
        m_node.setOwner(&m_node);
        Core::Ref<Core::Vector4Variable> color(new Core::Vector4Variable);
        color->setValue(Math::Vector4(1, 0, 0, 1));
        color->setReinitOnChange(true);
        m_node.add("Color", Core::Ref<Core::Variable>(color), "RGBA Color");
        m_node.add("Angle", Core::Ref<Core::Variable>(floatVariable(45.0f)), "Rotation");
        m_color = m_node.find("Color");
    }
    void readBody(const std::string& body)
    {
        std::istringstream in(body);
        m_node.read(in);
    }

    TestNode m_node;
    Core::Ref<Core::Variable> m_color;
};

TEST_F(DeclaredMap, StoredVariableReplacesTheDeclaredOneEntirely)
{
    // The record differs from the declared Angle in description, reinit flag and value, so a mix
    // of old and new would show. It holds no owner; the map supplies that.
    readBody(mapBody({floatRecord("Angle", "Stored angle", 90.0f, 1)}));
    EXPECT_EQ(m_node.find("Color"), m_color);
    Core::Ref<Core::Variable> angle = m_node.find("Angle");
    EXPECT_EQ(angle->description(), "Stored angle");
    EXPECT_TRUE(angle->reinitOnChange());
    EXPECT_EQ(angle->owner(), &m_node);
    Core::FloatValue value;
    m_node.evaluate("Angle", 0.0f, &value);
    EXPECT_EQ(value.value(), 90.0f);
    Core::Vector4Value color;
    m_node.evaluate("Color", 0.0f, &color);
    EXPECT_EQ(color.value().x, 1.0f);
}

TEST_F(DeclaredMap, StoredKindReplacesTheDeclaredKind)
{
    readBody(mapBody({integerRecord("Angle", 7)}));
    Core::Ref<Core::Variable> angle = m_node.find("Angle");
    EXPECT_NE(dynamic_cast<Core::IntegerVariable*>(angle.get()), nullptr);
    // The reader's float value keeps its default: the kind does not match.
    Core::FloatValue value;
    value.setValue(-1.0f);
    m_node.evaluate("Angle", 0.0f, &value);
    EXPECT_EQ(value.value(), -1.0f);
}

TEST_F(DeclaredMap, UndeclaredNamesAreAddedAndWrittenBack)
{
    // Both records are called Zoom, so the second replaces the first: two declared entries plus
    // one make 3.
    readBody(mapBody({floatRecord("Zoom", "", 2.0f, 0), floatRecord("Zoom", "later", 3.0f, 0)}));
    EXPECT_EQ(m_node.variables().size(), 3u);
    EXPECT_EQ(m_node.find("Zoom")->description(), "later");
    std::ostringstream out;
    m_node.write(out);
    EXPECT_NE(out.str().find("Zoom"), std::string::npos);
}

TEST_F(DeclaredMap, CountOfZeroReadsNothing)
{
    readBody(mapBody({}));
    EXPECT_EQ(m_node.variables().size(), 2u);
    EXPECT_EQ(m_node.find("Color"), m_color);
}

TEST_F(DeclaredMap, HugeCountEndsWithTheStream)
{
    std::string body;
    // Claims 4294967295 records but one follows. The second read meets the end of the stream and
    // fails there.
    appendU32(body, 0xFFFFFFFF);
    body += floatRecord("Angle", "", 1.0f, 0);
    TestSupport::expectRuntimeError(
        [&] { readBody(body); },
        "unable to read class Core::Variable but found class Core::Streamable *");
    // What was read before the failure stays inserted.
    Core::FloatValue value;
    m_node.evaluate("Angle", 0.0f, &value);
    EXPECT_EQ(value.value(), 1.0f);
}

TEST_F(DeclaredMap, MapsNestedInEachOtherAreRefusedPastALimit)
{
    std::string body;
    // Each level is a map of one entry that is again a map, so reading recurses once per level
    // until the limit stops it.
    for (int i = 0; i < 10000; ++i) {
        appendU32(body, 1);
        appendString(body, "VariableMap");
    }
    TestSupport::expectRuntimeError([&] { readBody(body); }, "variable map nested too deeply");
}

TEST_F(DeclaredMap, MissingNameLeavesTheValue)
{
    Core::Vector4Value color;
    // No entry matches, so color keeps its default with x 0 and w 1; the declared Color has x 1.
    m_node.evaluate("Nothing", 0.0f, &color);
    EXPECT_EQ(color.value().w, 1.0f);
    EXPECT_EQ(color.value().x, 0.0f);
    Core::FloatValue angle;
    m_node.evaluate("Angle", 0.0f, &angle);
    // Names are case-sensitive, so this call leaves the 45 from the one before.
    m_node.evaluate("angle", 0.0f, &angle);
    EXPECT_EQ(angle.value(), 45.0f);
    EXPECT_FALSE(m_node.find("angle"));
}

TEST_F(RegistryFixture, MapWritesInByteWiseNameOrder)
{
    Core::VariableMap map;
    // Added in another order than expected below. By byte value, capitals precede small letters: A
    // is 0x41, C 0x43, W 0x57 and a 0x61, so angle comes last.
    for (const char* name : {"Width", "Color", "angle", "Angle"})
        map.add(name, Core::Ref<Core::Variable>(floatVariable(1.0f)), "");
    std::ostringstream out;
    map.write(out);
    std::string expected;
    appendU32(expected, 4);
    for (const char* name : {"Angle", "Color", "Width", "angle"})
        expected += floatRecord(name, "", 1.0f, 0);
    EXPECT_EQ(hex(out.str()), hex(expected));

    Core::VariableMap copy;
    std::istringstream in(out.str());
    copy.read(in);
    std::ostringstream again;
    copy.write(again);
    EXPECT_EQ(hex(again.str()), hex(expected));
}

TEST(VariableMapEntries, AddInsertAndRemove)
{
    TestNode owner;
    TestNode later;
    Core::VariableMap map;
    map.setOwner(&owner);

    Core::Ref<Core::FloatVariable> a = floatVariable(1.0f);
    a->setName("own name");
    map.add("A", Core::Ref<Core::Variable>(a), "first");
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(a->description(), "first");
    EXPECT_EQ(a->owner(), &owner);
    EXPECT_FALSE(map.find("own name"));

    // A new owner applies to variables put in from here on.
    map.setOwner(&later);
    EXPECT_EQ(a->owner(), &owner);
    Core::Ref<Core::FloatVariable> b = floatVariable(2.0f);
    // insert goes by the variable's own name, so b takes the place of a. The replaced variable
    // keeps its old owner.
    b->setName("A");
    map.insert(Core::Ref<Core::Variable>(b));
    EXPECT_EQ(map.find("A"), b.get());
    EXPECT_EQ(b->owner(), &later);
    EXPECT_EQ(a->owner(), &owner);

    // Removing by a variable of the same name erases whatever the entry holds.
    Core::Ref<Core::FloatVariable> stranger = floatVariable(3.0f);
    stranger->setName("B");
    stranger->setOwner(&owner);
    map.remove(Core::Ref<Core::Variable>(stranger));
    EXPECT_EQ(stranger->owner(), &owner);
    // The entry A holds b by now, yet passing a erases it. The owner is cleared on the variable
    // passed in, not on the one erased, so b still points to later.
    map.remove(Core::Ref<Core::Variable>(a));
    EXPECT_FALSE(map.find("A"));
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_EQ(b->owner(), &later);

    map.add("C", Core::Ref<Core::Variable>(), "");
    map.insert(Core::Ref<Core::Variable>());
    map.remove(Core::Ref<Core::Variable>());
    EXPECT_TRUE(map.variables().empty());
}

TEST(VariableMapEntries, AReplacedVariableDiesWithItsLastHandle)
{
    Core::VariableMap map;
    Core::FloatVariable* first = new Core::FloatVariable;
    map.add("A", Core::Ref<Core::Variable>(first), "");
    // Keeps first alive once the map drops it, so its count can still be read: 2 with map and
    // watcher, then 1.
    Core::Ref<Core::Variable> watcher(first);
    EXPECT_EQ(first->getRefCount(), 2);
    map.add("A", Core::Ref<Core::Variable>(floatVariable(0.0f)), "");
    EXPECT_EQ(first->getRefCount(), 1);
}

// A slot must give what the name gives, whatever changed the map since the
// slot last looked, and never reach a variable the map let go of.
TEST(VariableMapEntries, SlotFollowsEveryChangeOfTheEntries)
{
    Core::VariableMap map;
    Core::VariableSlot slot("A");
    const auto valueOf = [&slot](Core::VariableMap& of) {
        Core::FloatValue value;
        // Still -1 afterwards means that evaluate found no variable and wrote nothing.
        value.setValue(-1.0f);
        of.evaluate(slot, 0.0f, &value);
        return value.value();
    };
    EXPECT_EQ(valueOf(map), -1.0f);
    map.add("A", Core::Ref<Core::Variable>(floatVariable(1.0f)), "");
    EXPECT_EQ(valueOf(map), 1.0f);
    map.add("A", Core::Ref<Core::Variable>(floatVariable(2.0f)), "");
    EXPECT_EQ(valueOf(map), 2.0f);
    Core::Ref<Core::Variable> other(floatVariable(3.0f));
    map.add("B", other, "");
    EXPECT_EQ(valueOf(map), 2.0f);
    map.remove(map.find("A"));
    EXPECT_EQ(valueOf(map), -1.0f);

    // Another map with as many changes is looked up afresh.
    Core::VariableMap second;
    // The first map saw four changes: A twice, B once, one removal. This one gets four adds, so a
    // slot comparing just the number of changes would mistake it for the first and miss the 4.
    second.add("A", Core::Ref<Core::Variable>(floatVariable(4.0f)), "");
    for (int i = 0; i < 3; ++i)
        second.add("C", Core::Ref<Core::Variable>(floatVariable(0.0f)), "");
    EXPECT_EQ(valueOf(second), 4.0f);
}

TEST_F(DeclaredMap, SlotGivesTheStoredVariableAfterARead)
{
    Core::VariableSlot slot("Angle");
    Core::FloatValue before;
    m_node.evaluate(slot, 0.0f, &before);
    EXPECT_EQ(before.value(), 45.0f);
    readBody(mapBody({floatRecord("Angle", "Stored angle", 90.0f, 1)}));
    Core::FloatValue after;
    m_node.evaluate(slot, 0.0f, &after);
    EXPECT_EQ(after.value(), 90.0f);
}

TEST(VariableMapTimes, ShiftAndScaleReachEveryVariable)
{
    Core::VariableMap map;
    for (const char* name : {"A", "B"}) {
        Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
        Core::Ref<Math::Envelope> envelope(new Math::Envelope);
        envelope->insertKey(Math::EnvelopeKey::createLinear(0.0f, 0.0f));
        envelope->insertKey(Math::EnvelopeKey::createLinear(10.0f, 1.0f));
        variable->setEnvelope(envelope);
        map.add(name, Core::Ref<Core::Variable>(variable), "");
    }
    // The keys run from value 0 at time 0 to 10 at time 1. The shift moves them to times 2 and 3,
    // and scaling by 4 about time 2 moves the second to 6. Time 4 is halfway, hence 5.
    map.shiftTimes(2.0f);
    map.scaleTimes(2.0f, 4.0f);
    for (const char* name : {"A", "B"}) {
        Core::FloatValue value;
        map.evaluate(name, 4.0f, &value);
        EXPECT_EQ(value.value(), 5.0f) << name;
    }
}

}
