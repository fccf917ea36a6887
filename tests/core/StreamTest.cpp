/*
 * Checks the byte-level stream helpers and the registry that turns a stored class name back into
 * an object. The plain cases cover strings, numbers and class names and need no registration,
 * while the fixture cases work on the shared registry, which some of them change by adding or
 * replacing a creator or by destroying the instance. A stored object is its stream name followed
 * by its body: reading takes the name, has the registry create the object, lets that object read
 * its body, and only then compares its class with the one asked for. The failure cases therefore
 * also check how far the stream has moved.
 */
#include "core/CreatorRegistry.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::expectRuntimeError;
using TestSupport::hex;

namespace {

// The text does not depend on what was found: an unregistered name and a complete Resource record
// both end in this message.
const char* const kPropertyError =
    "unable to read class Core::Property but found class Core::Streamable *";

using StreamTest = RegistryFixture;

TEST(StringStream, StoresBytesAndOneZero)
{
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"", bytes({0x00})},
        {"Float", bytes({0x46, 0x6C, 0x6F, 0x61, 0x74, 0x00})},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Core::writeString(out, c.text);
        EXPECT_EQ(hex(out.str()), hex(c.stored)) << c.text;
        std::istringstream in(out.str());
        EXPECT_EQ(Core::readString(in), c.text);
        EXPECT_FALSE(in.fail());
    }
}

TEST(StringStream, ReadStopsAtTheFirstZeroOrTheEnd)
{
    // The explicit lengths are needed because a string built from a bare literal ends at its first
    // zero: with 6, "ab\0cd\0" keeps both zeros.
    const struct {
        std::string stream;
        std::string first;
        std::string second;
    } cases[] = {
        {std::string("ab\0cd\0", 6), "ab", "cd"},
        {std::string("ab\0cd", 5), "ab", "cd"},
        {"abc", "abc", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.stream);
        EXPECT_EQ(Core::readString(in), c.first) << hex(c.stream);
        EXPECT_EQ(Core::readString(in), c.second) << hex(c.stream);
    }

    // After a failed read nothing more is read, though bytes are left.
    std::istringstream failed(std::string("ab\0", 3));
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(Core::readString(failed), "");
    // Looks into the buffer directly, since the failed stream would hand out nothing itself.
    // Finding 'a' still there shows that no byte was taken.
    EXPECT_EQ(failed.rdbuf()->sgetc(), 'a');
}

TEST(NumberStream, ACutNumberLeavesItsFieldUnchanged)
{
    // Lengths 0 to 3 all fall short of a four-byte field, so each read must fail and leave the
    // preset value alone.
    for (std::size_t length = 0; length < 4; ++length) {
        std::istringstream in(std::string("\x01\x02\x03", length));
        std::uint32_t u = 7;
        std::int32_t i = -7;
        float f = 1.5f;
        EXPECT_FALSE(Core::readU32(in, u));
        EXPECT_EQ(u, 7u);
        // The failed read has set failbit, and seekg() does nothing on a failed stream, so the
        // state is cleared before going back to the start.
        in.clear();
        in.seekg(0);
        EXPECT_FALSE(Core::readI32(in, i));
        EXPECT_EQ(i, -7);
        in.clear();
        in.seekg(0);
        EXPECT_FALSE(Core::readF32(in, f));
        EXPECT_EQ(f, 1.5f);
    }
    // The low byte comes first, so 34 12 reads as 0x1234, and the FF left over must come out as
    // 255 and not as -1.
    std::istringstream in(bytes({0x34, 0x12, 0xFF}));
    std::uint16_t u16 = 0;
    std::uint8_t u8 = 0;
    EXPECT_TRUE(Core::readU16(in, u16));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_TRUE(Core::readU8(in, u8));
    EXPECT_EQ(u8, 0xFF);
}

TEST(NumberStream, LittleEndianFields)
{
    std::ostringstream out;
    Core::writeU8(out, 0x12);
    Core::writeU16(out, 0x3456);
    Core::writeU32(out, 0x789ABCDE);
    Core::writeI32(out, -2);
    Core::writeF32(out, 1.0f);
    // -2 is 0xFFFFFFFE and is stored as FE FF FF FF; 1.0f has the bits 0x3F800000 and is stored as
    // 00 00 80 3F.
    EXPECT_EQ(hex(out.str()),
              "12 56 34 DE BC 9A 78 FE FF FF FF 00 00 80 3F");
}

TEST(TypeName, SpellsTheQualifiedClass)
{
    EXPECT_EQ(Core::className(typeid(Core::Property)), "class Core::Property");
    EXPECT_EQ(Core::className(typeid(Core::Resource)), "class Core::Resource");
}

TEST_F(StreamTest, UnregisteredNameFailsAfterTheName)
{
    std::string stream;
    appendString(stream, "NoSuchProperty");
    stream += "rest";
    std::istringstream in(stream);
    expectRuntimeError([&] { Core::readObject<Core::Property>(in); }, kPropertyError);
    // The name and its zero are consumed although the lookup failed, and nothing beyond them is.
    EXPECT_EQ(Core::readString(in), "rest");
}

TEST_F(StreamTest, OtherClassIsReadWholeThenRefused)
{
    std::string stream;
    // A whole Resource record: no properties, the name "r", a size of 2 and the data "xy". The "z"
    // behind it is what must be left once the object has been read and refused.
    appendString(stream, "Resource");
    appendU32(stream, 0);
    appendString(stream, "r");
    appendU32(stream, 2);
    stream += "xyz";
    std::istringstream in(stream);
    expectRuntimeError([&] { Core::readObject<Core::Property>(in); }, kPropertyError);
    EXPECT_EQ(Core::readString(in), "z");
}

TEST_F(StreamTest, RegistrationMapsBothWays)
{
    auto& registry = Core::CreatorRegistry::instance();
    const struct {
        const char* name;
        const std::type_info& type;
    } classes[] = {
        {"FloatProperty", typeid(Core::FloatProperty)},
        {"IntegerProperty", typeid(Core::IntegerProperty)},
        {"StringProperty", typeid(Core::StringProperty)},
        {"Resource", typeid(Core::Resource)},
    };
    for (const auto& c : classes) {
        EXPECT_EQ(registry.findStreamName(c.type), c.name);
        Core::Ref<Core::Streamable> made = registry.createByName(c.name);
        ASSERT_TRUE(made != nullptr) << c.name;
        // Dereferencing makes typeid report the class of the object itself instead of Streamable.
        // The null check has to come first, as typeid throws std::bad_typeid for a dereferenced
        // null pointer.
        EXPECT_TRUE(typeid(*made.get()) == c.type) << c.name;
        EXPECT_TRUE(registry.findCreatorByType(c.type) == registry.findCreatorByName(c.name));
        EXPECT_TRUE(registry.createByType(c.type) != nullptr);
    }
    // The base class is registered under neither key, and a failed lookup gives null instead of
    // throwing.
    EXPECT_TRUE(registry.createByName("Property") == nullptr);
    EXPECT_TRUE(registry.findCreatorByType(typeid(Core::Property)) == nullptr);
}

TEST_F(StreamTest, ALaterCreatorReplacesTheEarlier)
{
    auto& registry = Core::CreatorRegistry::instance();
    // Takes over a name already in use. The record below says "FloatProperty", yet its body is
    // read by an IntegerProperty, so the four bytes come back as the integer 5.
    registry.registerClass(typeid(Core::IntegerProperty), "FloatProperty",
                           Core::Ref<Core::Creator>(new Core::IntegerPropertyCreator));
    std::string stream;
    appendString(stream, "FloatProperty");
    appendString(stream, "n");
    appendU32(stream, 5);
    std::istringstream in(stream);
    const Core::Ref<Core::Streamable> object = registry.readObject(in);
    auto* integer = dynamic_cast<Core::IntegerProperty*>(object.get());
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(integer->getValue(), 5);
}

TEST_F(StreamTest, ANewRegistryIsEmpty)
{
    Core::CreatorRegistry::destroyInstance();
    EXPECT_TRUE(Core::CreatorRegistry::instance().createByName("Resource") == nullptr);
}

TEST_F(StreamTest, WritingRefusesWhatCannotBeReadBack)
{
    std::ostringstream out;
    Core::Ref<Core::Streamable> empty;
    EXPECT_THROW(Core::CreatorRegistry::instance().writeObject(out, empty), std::bad_typeid);

    // A class of its own that nobody registered.
    class Unregistered : public Core::Property {
    public:
        Unregistered() : Core::Property("u") {}
    };
    Core::Ref<Core::Property> unregistered(new Unregistered);
    EXPECT_THROW(Core::writeObject(out, unregistered), std::runtime_error);
    // Both refusals happen before the first byte goes out, so a failed write leaves no stray name
    // in the stream.
    EXPECT_EQ(out.str(), "");
}

TEST_F(StreamTest, WrittenObjectIsNameThenBody)
{
    std::ostringstream out;
    Core::writeObject(out, Core::Ref<Core::IntegerProperty>(new Core::IntegerProperty("Height", 12)));
    std::string expected;
    appendString(expected, "IntegerProperty");
    appendString(expected, "Height");
    expected += bytes({0x0C, 0, 0, 0});
    EXPECT_EQ(hex(out.str()), hex(expected));
}


// Holds one object of any class, as containers of streamed objects do.
class Box : public Core::Streamable {
public:
    // Goes back into the registry for the inner object, so every "Box" name in the stream adds a
    // level of recursion.
    void read(std::istream& in) override { m_inner = Core::CreatorRegistry::instance().readObject(in); }
    void write(std::ostream&) const override {}

private:
    Core::Ref<Core::Streamable> m_inner;
};

TEST_F(StreamTest, ObjectNestingFromTheStreamIsBounded)
{
    Core::CreatorRegistry::instance().registerClass<Box>("Box");
    // Gives depth names "Box" and then an empty name. With kMaxObjectDepth - 1 boxes that makes
    // exactly kMaxObjectDepth nested reads, which must still succeed.
    auto nested = [](int depth) {
        std::string data;
        for (int i = 0; i < depth; ++i)
            appendString(data, "Box");
        appendString(data, "");
        return data;
    };
    {
        // The innermost read, of the empty name, is one level more.
        std::istringstream in(nested(Core::CreatorRegistry::kMaxObjectDepth - 1));
        EXPECT_NE(Core::CreatorRegistry::instance().readObject(in), nullptr);
    }
    std::istringstream in(nested(100000));
    expectRuntimeError([&] { Core::CreatorRegistry::instance().readObject(in); },
                       "objects nested too deeply");
}

}
