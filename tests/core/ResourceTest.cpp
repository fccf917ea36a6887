#include "core/GzStream.h"
#include "core/Resource.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

namespace {

using ResourceTest = RegistryFixture;

// A stream buffer over a string that cannot seek, as a gzip stream cannot.
// It adds up the bytes it is asked for: a resource sets aside each piece of
// its data just before asking for it.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string data) : m_data(std::move(data))
    {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

    std::streamsize askedFor() const { return m_asked; }

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        m_asked += n;
        return std::streambuf::xsgetn(s, n);
    }

private:
    std::string m_data;
    std::streamsize m_asked = 0;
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
    // is allocated, whether the stream can tell its length or not. A stream
    // that cannot tell costs at most 64 KiB and twice what it held: 600 KiB
    // is where pieces each twice all before them would ask for 1,152 KiB more.
    const struct {
        std::uint32_t size;
        std::string data;
    } cases[] = {
        {0xFFFFFFFFu, std::string(1024, 'x')},
        {0xFFFFFFFFu, std::string(600 * 1024, 'x')},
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
            if (!seekable) {
                EXPECT_LE(buffer.askedFor(), static_cast<std::streamsize>(64 * 1024 + 2 * stream.size()))
                    << stream.size() << " bytes";
            }
        }
    }
}

// A resource body claiming size bytes over data zero bytes, gzip-compressed
// into path as members (one, or the body's head and the data apart).
void writeGzipBody(const std::string& path, std::uint32_t size, std::size_t data, bool twoMembers)
{
    const std::string head = body("r", size, "");
    const std::string zeros(data, '\0');
    std::ofstream file(path, std::ios::binary);
    for (const std::string& member : twoMembers ? std::vector<std::string>{head, zeros}
                                                : std::vector<std::string>{head + zeros}) {
        const std::string part = path + ".part";
        {
            Core::gzofstream out(part.c_str(), std::ios::out | std::ios::binary);
            out.write(member.data(), static_cast<std::streamsize>(member.size()));
        }
        file << TestSupport::readFile(part);
    }
}

TEST_F(ResourceTest, GzipClaimBeyondTheWholeFileFailsBeforeReading)
{
    // 16 MiB of zeros deflate to about 16 KiB. The trailer gives the whole
    // size, so a claim past it is refused with the data still unread.
    constexpr std::uint32_t kData = 16 * 1024 * 1024;
    TestSupport::TempDir dir;
    const std::string path = dir.file("claim.qbz").string();
    for (std::uint32_t claim : {0xFFFFFFFFu, kData + 1}) {
        writeGzipBody(path, claim, kData, false);
        Core::gzifstream in(path.c_str(), std::ios::in | std::ios::binary);
        Core::Resource resource;
        TestSupport::expectRuntimeError([&] { resource.read(in); }, "resource data is cut short");
        in.clear();
        std::string left(kData + 1, '\0');
        in.read(left.data(), static_cast<std::streamsize>(left.size()));
        EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(kData)) << claim;
    }
}

TEST_F(ResourceTest, GzipDataOfSeveralMembersArrivesWhole)
{
    // The last member's trailer tells only its own size: a claim past it is
    // read, not refused, when another member may come first.
    constexpr std::uint32_t kData = 3 * 1024 * 1024;
    TestSupport::TempDir dir;
    const std::string path = dir.file("members.qbz").string();
    for (bool twoMembers : {false, true}) {
        writeGzipBody(path, kData, kData, twoMembers);
        Core::gzifstream in(path.c_str(), std::ios::in | std::ios::binary);
        Core::Resource resource;
        resource.read(in);
        ASSERT_EQ(resource.getSize(), kData) << twoMembers;
        EXPECT_EQ(resource.getData()[kData - 1], 0) << twoMembers;
    }
}

// A resource kind's six-byte header: the magic, the version, the flags.
TEST(ResourceHeaderStream, WritesItsSixBytesAndReadsThemBack)
{
    const Core::ResourceHeader header{{'S', 'C', 'E', 'N'}, 16, 2};
    std::ostringstream out;
    header.write(out);
    EXPECT_EQ(hex(out.str()), hex("SCEN" + bytes({16, 2})));
    std::istringstream in(out.str());
    Core::ResourceHeader back;
    back.read(in, "cut");
    EXPECT_NO_THROW(back.expect(header, "magic", "version", "flags"));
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

struct WriteAfterReleaseCase {
    std::string name;
    std::function<void(Core::Resource&)> steps;
    // The data the record stores; empty where the write must throw.
    std::optional<std::string> stored;
};

void PrintTo(const WriteAfterReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class WriteAfterRelease : public testing::TestWithParam<WriteAfterReleaseCase> {};

// A record without the bytes its read was given would read back as another
// resource: writing one throws, while a resource that held none still
// writes its empty record.
TEST_P(WriteAfterRelease, ThrowsOnlyWhereBytesWereLost)
{
    const WriteAfterReleaseCase& c = GetParam();
    Core::Resource resource;
    resource.setName("notes.bin");
    c.steps(resource);
    std::ostringstream out;
    if (!c.stored) {
        TestSupport::expectRuntimeError([&] { resource.write(out); },
                                        "unable to write resource \"notes.bin\": its bytes were let go after its read");
        return;
    }
    resource.write(out);
    EXPECT_EQ(hex(out.str()), hex(body("notes.bin", static_cast<std::uint32_t>(c.stored->size()), *c.stored)));
}

void storeAbc(Core::Resource& resource)
{
    resource.setData(copyOf("abc"), 3);
}

void readBody(Core::Resource& resource, const std::string& data)
{
    std::istringstream in(body("notes.bin", static_cast<std::uint32_t>(data.size()), data));
    resource.read(in);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteAfterRelease, testing::Values(
    WriteAfterReleaseCase{"Released", [](Core::Resource& r) { storeAbc(r); r.releaseData(); }, std::nullopt},
    WriteAfterReleaseCase{"ReadThenReleased", [](Core::Resource& r) { readBody(r, "xyz"); r.releaseData(); },
                          std::nullopt},
    WriteAfterReleaseCase{"ReleasedTwice", [](Core::Resource& r) { storeAbc(r); r.releaseData(); r.releaseData(); },
                          std::nullopt},
    WriteAfterReleaseCase{"NeverHeldBytes", [](Core::Resource& r) { r.releaseData(); }, ""},
    WriteAfterReleaseCase{"ReadEmptyThenReleased", [](Core::Resource& r) { readBody(r, ""); r.releaseData(); }, ""},
    WriteAfterReleaseCase{"NewBytesAfterTheRelease",
                          [](Core::Resource& r) { storeAbc(r); r.releaseData(); r.setData(copyOf("xy"), 2); }, "xy"},
    WriteAfterReleaseCase{"EmptiedAfterTheRelease",
                          [](Core::Resource& r) { storeAbc(r); r.releaseData(); r.setData(nullptr, 0); }, ""},
    WriteAfterReleaseCase{"ReadAfterTheRelease", [](Core::Resource& r) { storeAbc(r); r.releaseData(); readBody(r, "xy"); },
                          "xy"}),
    TestSupport::CaseName());

}
