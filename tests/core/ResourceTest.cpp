#include "core/Resource.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

namespace {

using ResourceTest = RegistryFixture;

// A stream buffer over a string that cannot seek, as a gzip stream cannot.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string data) : m_data(std::move(data))
    {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

std::string body(const std::string& name, std::uint32_t size, const std::string& data)
{
    std::string out;
    appendU32(out, 0);
    appendString(out, name);
    appendU32(out, size);
    return out + data;
}

std::unique_ptr<std::uint8_t[]> copyOf(const std::string& text)
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[text.size()]);
    std::memcpy(data.get(), text.data(), text.size());
    return data;
}

TEST_F(ResourceTest, EmptyResourceBody)
{
    Core::Resource resource;
    resource.setName("a");
    std::ostringstream out;
    resource.write(out);
    EXPECT_EQ(hex(out.str()), hex(bytes({0, 0, 0, 0, 0x61, 0, 0, 0, 0, 0})));

    Core::Resource back;
    back.setData(copyOf("old"), 3);
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_EQ(back.getName(), "a");
    EXPECT_EQ(back.getSize(), 0u);
    EXPECT_EQ(back.getData(), nullptr);
}

TEST_F(ResourceTest, DataAndPropertiesRoundTrip)
{
    Core::Resource resource;
    resource.setName("track.efx");
    resource.add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", 12)));
    resource.setData(copyOf("abc"), 3);
    std::ostringstream out;
    resource.write(out);

    std::string expected;
    appendU32(expected, 1);
    appendString(expected, "IntegerProperty");
    appendString(expected, "Height");
    appendU32(expected, 12);
    appendString(expected, "track.efx");
    appendU32(expected, 3);
    expected += "abc";
    EXPECT_EQ(hex(out.str()), hex(expected));

    for (bool seekable : {true, false}) {
        UnseekableBuffer buffer(out.str());
        std::istringstream seekableIn(out.str());
        std::istream unseekableIn(&buffer);
        std::istream& in = seekable ? static_cast<std::istream&>(seekableIn) : unseekableIn;
        Core::Resource back;
        back.read(in);
        EXPECT_EQ(back.getName(), "track.efx");
        ASSERT_EQ(back.getSize(), 3u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getData()), 3), "abc");
        EXPECT_TRUE(back.find("Height") != nullptr);
    }
}

TEST_F(ResourceTest, DataLongerThanOneChunkArrivesWhole)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    UnseekableBuffer buffer(body("big", static_cast<std::uint32_t>(data.size()), data));
    std::istream in(&buffer);
    Core::Resource resource;
    resource.read(in);
    ASSERT_EQ(resource.getSize(), data.size());
    EXPECT_EQ(std::memcmp(resource.getData(), data.data(), data.size()), 0);
}

TEST_F(ResourceTest, SizeBeyondTheStreamFailsAtOnce)
{
    // 4 GiB claimed in a stream of a few bytes: refused before anything large
    // is allocated, whether the stream can tell its length or not.
    const struct {
        std::uint32_t size;
        std::string data;
    } cases[] = {
        {0xFFFFFFFFu, std::string(1024, 'x')},
        {5, "abcd"},
        {1, ""},
    };
    for (const auto& c : cases) {
        const std::string stream = body("r", c.size, c.data);
        for (bool seekable : {true, false}) {
            UnseekableBuffer buffer(stream);
            std::istringstream seekableIn(stream);
            std::istream unseekableIn(&buffer);
            std::istream& in = seekable ? static_cast<std::istream&>(seekableIn) : unseekableIn;
            Core::Resource resource;
            TestSupport::expectRuntimeError([&] { resource.read(in); }, "resource data is cut short");
        }
    }
}

TEST(ResourceLoadOrder, NeverNegativeAndNotStreamed)
{
    Core::Resource resource;
    EXPECT_EQ(resource.getLoadOrder(), 0);
    resource.setLoadOrder(-5);
    EXPECT_EQ(resource.getLoadOrder(), 0);
    resource.setLoadOrder(100);
    EXPECT_EQ(resource.getLoadOrder(), 100);

    Core::Resource same;
    same.setLoadOrder(100);
    EXPECT_FALSE(resource.lessByLoadOrder(same));
    EXPECT_FALSE(same.lessByLoadOrder(resource));
    Core::Resource lower;
    EXPECT_TRUE(lower.lessByLoadOrder(resource));

    std::ostringstream out;
    resource.write(out);
    Core::Resource back;
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_EQ(back.getLoadOrder(), 0);
}

TEST(ResourceData, SettingTheHeldArrayAgainChangesNothing)
{
    Core::Resource resource;
    resource.setData(copyOf("abcd"), 4);
    std::uint8_t* held = const_cast<std::uint8_t*>(resource.getData());
    resource.setData(std::unique_ptr<std::uint8_t[]>(held), 4);
    ASSERT_EQ(resource.getData(), held);
    EXPECT_EQ(resource.getSize(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource.getData()), 4), "abcd");

    resource.setData(copyOf("xy"), 2);
    EXPECT_EQ(resource.getSize(), 2u);
    resource.setData(nullptr, 9);
    EXPECT_EQ(resource.getSize(), 0u);
}

}
