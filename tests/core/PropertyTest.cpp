/*
 * Pins the stored bytes of properties and the behaviour of the list that holds them. A property is
 * written as its class name, its own name and then its value; a list puts a four-byte count in
 * front. Expected streams are built by hand and compared with what the code writes, then read
 * back, so a change of format shows up in either direction.
 */
#include "core/Property.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

namespace {

class PropertyTest : public RegistryFixture {
protected:
    // Goes through writeObject, which puts the class name first; calling write on the property
    // would leave that out.
    static std::string streamed(const Core::Ref<Core::Property>& property)
    {
        std::ostringstream out;
        Core::writeObject(out, property);
        return out.str();
    }
};

// Builds the expected bytes of one property. The value is appended as given, so the caller
// supplies its encoding, including the closing NUL of a string.
std::string object(const std::string& streamName, const std::string& name, const std::string& value)
{
    std::string out;
    appendString(out, streamName);
    appendString(out, name);
    return out + value;
}

TEST_F(PropertyTest, BodiesAndTheirDefaults)
{
    const struct {
        // Default-constructed properties are named Integer, Float and String and hold zero or an
        // empty string.
        Core::Ref<Core::Property> property;
        std::string stored;
    } cases[] = {
        {new Core::IntegerProperty("Height", 12), object("IntegerProperty", "Height", bytes({0x0C, 0, 0, 0}))},
        {new Core::IntegerProperty, object("IntegerProperty", "Integer", bytes({0, 0, 0, 0}))},
        {new Core::FloatProperty("Scale", 1.0f), object("FloatProperty", "Scale", bytes({0, 0, 0x80, 0x3F}))},
        {new Core::FloatProperty, object("FloatProperty", "Float", bytes({0, 0, 0, 0}))},
        {new Core::StringProperty("Type", ""), object("StringProperty", "Type", bytes({0}))},
        {new Core::StringProperty("Type", "png"), object("StringProperty", "Type", std::string("png\0", 4))},
        {new Core::StringProperty, object("StringProperty", "String", bytes({0}))},
    };
    for (const auto& c : cases) {
        // Numbers are little-endian: 12 is 0C 00 00 00, and 1.0f, which is 0x3F800000, is 00 00 80
        // 3F.
        EXPECT_EQ(hex(streamed(c.property)), hex(c.stored));
        std::istringstream in(c.stored);
        const Core::Ref<Core::Property> back = Core::readObject<Core::Property>(in);
        // Writing the object again checks class, name and value at once, without a cast to each
        // type.
        EXPECT_EQ(hex(streamed(back)), hex(c.stored));
    }
}

TEST_F(PropertyTest, ListIsEmptiedBeforeReading)
{
    Core::PropertyList stored;
    stored.add(Core::Ref<Core::Property>(new Core::FloatProperty("Scale", 2.0f)));
    std::ostringstream out;
    stored.write(out);

    Core::PropertyList list;
    // Must be gone after the read, which replaces the contents and does not append to them.
    list.add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", 1)));
    std::istringstream in(out.str());
    list.read(in);
    ASSERT_EQ(list.getProperties().size(), 1u);
    EXPECT_TRUE(list.find("Height") == nullptr);
    auto* scale = dynamic_cast<Core::FloatProperty*>(list.find("Scale").get());
    // Stops the test here, as the next line would dereference a null pointer.
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->getValue(), 2.0f);
}

TEST_F(PropertyTest, EmptyListIsFourZeroBytes)
{
    Core::PropertyList list;
    std::ostringstream out;
    list.write(out);
    EXPECT_EQ(out.str(), bytes({0, 0, 0, 0}));
}

TEST_F(PropertyTest, ListKeepsObjectsOnceAndFindsTheFirstName)
{
    Core::PropertyList list;
    Core::Ref<Core::Property> first(new Core::IntegerProperty("Same", 1));
    Core::Ref<Core::Property> second(new Core::IntegerProperty("Same", 2));
    list.add(first);
    list.add(first);
    list.add(second);
    // An empty handle is ignored, and so is the second add of first, which leaves two entries.
    list.add(Core::Ref<Core::Property>());
    EXPECT_EQ(list.getProperties().size(), 2u);
    EXPECT_TRUE(list.find("Same") == first);
    // Removal goes by object and not by name, so second stays although it is also called Same.
    list.remove(first);
    EXPECT_TRUE(list.find("Same") == second);
    // Removing an object that is no longer in the list changes nothing.
    list.remove(first);
    EXPECT_EQ(list.getProperties().size(), 1u);
}

TEST_F(PropertyTest, ListStopsAtTheFirstPropertyThatIsNotThere)
{
    // A count far beyond what the stream holds, and a list of a wrong class.
    std::string huge;
    // Announces 4294967295 properties but supplies one, so the read has to fail at the second.
    appendU32(huge, 0xFFFFFFFF);
    huge += object("FloatProperty", "a", bytes({0, 0, 0, 0}));
    std::string wrong;
    appendU32(wrong, 1);
    appendString(wrong, "Resource");
    for (const std::string& stream : {huge, wrong}) {
        Core::PropertyList list;
        std::istringstream in(stream);
        // Both streams must end in the same message: it names the base class Streamable, whether
        // nothing was left to read or a Resource was found.
        TestSupport::expectRuntimeError([&] { list.read(in); },
                                        "unable to read class Core::Property but found class Core::Streamable *");
    }
}

TEST_F(PropertyTest, ACutValueKeepsTheOldOne)
{
    Core::FloatProperty property("p", 3.0f);
    std::string stream;
    appendString(stream, "q");
    appendF32(stream, 9.0f);
    // Leaves three of the float's four bytes. The stream has no class name, because read starts at
    // the property's name.
    stream.resize(stream.size() - 1);
    std::istringstream in(stream);
    property.read(in);
    // The name was read whole before the value failed, so it is already the new one.
    EXPECT_EQ(property.getName(), "q");
    EXPECT_EQ(property.getValue(), 3.0f);
}

}
