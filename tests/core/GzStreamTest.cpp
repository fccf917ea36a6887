/*
 * Drives the gzip stream classes over files in a temporary directory and checks what comes out at
 * the edges: refused modes, caller-supplied and absent buffers, cut or altered input, a full
 * device, and the room estimate for a file open for reading. Written bytes are checked with the
 * test support's gunzip, by reading them back through the streams, or both. A file is complete
 * once its writer is closed or destroyed, so writers sit in an inner scope or are closed by hand
 * before the path is read again.
 */
#include "core/GzStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <iterator>

using TestSupport::gunzip;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

using std::ios;

// Exposes the put area, which only the buffer itself can see.
class InspectableBuffer : public Core::gzfilebuf {
public:
    // A null pbase() means nothing can be staged, so a sputc has to go through overflow() instead
    // of storing into memory.
    bool hasPutArea() const { return pbase() != nullptr; }
};

// Repeatable bytes that depend on their position, so lost or swapped blocks show up in a
// comparison. Index 0 gives 7, index 1 gives 38, and index 8 gives 255 ^ 1 = 254. Without the
// shifted term the bytes would repeat every 256 positions.
std::string pattern(std::size_t length)
{
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>((i * 31 + 7) ^ (i >> 3));
    return out;
}

// Takes bytes straight from the stream buffer, so whitespace is kept and reaching the end sets no
// state bits on the stream.
std::string readAll(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool descriptorIsOpen(int descriptor)
{
    // F_GETFD reads the descriptor's flags and changes nothing; it fails with -1 when the number
    // belongs to no open descriptor.
    return fcntl(descriptor, F_GETFD) != -1;
}

class GzStreamTest : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;
    // Members initialise in declaration order, so m_dir has to stay above this one, whose value is
    // made from it.
    const std::string m_path = m_dir.file("data.gz").string();
};

TEST(GzMode, ZlibModeStrings)
{
    // A null expected string marks a combination that must be refused. By this table trunc needs
    // out and excludes app, app needs out, and in goes with neither out, trunc nor app; binary
    // adds a "b" to an accepted mode but is no mode by itself.
    const struct {
        ios::openmode mode;
        const char* expected;
    } cases[] = {
        {ios::out, "w"},
        {ios::out | ios::trunc, "w"},
        {ios::out | ios::app, "a"},
        {ios::in, "r"},
        {ios::in | ios::binary, "rb"},
        {ios::out | ios::binary, "wb"},
        {ios::out | ios::app | ios::binary, "ab"},
        {ios::in | ios::out, nullptr},
        {ios::trunc, nullptr},
        {ios::in | ios::trunc, nullptr},
        {ios::in | ios::app, nullptr},
        {ios::out | ios::trunc | ios::app, nullptr},
        {ios::binary, nullptr},
    };
    for (const auto& c : cases) {
        // The string starts with a value no case expects, so an accepted mode has to overwrite it
        // to pass.
        std::string mode = "unchanged";
        EXPECT_EQ(Core::gzfilebuf::modeString(c.mode, mode), c.expected != nullptr) << c.mode;
        if (c.expected) {
            EXPECT_EQ(mode, c.expected);
        }
    }
}

TEST_F(GzStreamTest, RoundTripAcrossTheBufferEdge)
{
    // 511, 512 and 513 end the data just before, on and just past a multiple of 512, and 1025 does
    // so one byte past the second. Length 0 must still give a file that unpacks to nothing.
    for (std::size_t length : {0, 1, 511, 512, 513, 1025, 70000}) {
        const std::string data = pattern(length);
        {
            Core::gzofstream out(m_path.c_str(), ios::out | ios::trunc | ios::binary);
            ASSERT_TRUE(out.good());
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
            // Closing by hand lets a failed last flush show in fail(); a destructor would have no
            // way to report it.
            out.close();
            EXPECT_FALSE(out.fail()) << length;
        }
        EXPECT_EQ(gunzip(readFile(m_path)), data) << length;

        // Byte by byte and in one large read.
        Core::gzifstream in(m_path.c_str(), ios::in | ios::binary);
        std::string slow;
        // The result stays an int until it is compared, so a data byte of 0xFF is not taken for
        // EOF.
        for (int c = in.get(); c != EOF; c = in.get())
            slow.push_back(static_cast<char>(c));
        EXPECT_EQ(slow, data) << length;
        EXPECT_TRUE(in.eof());
        EXPECT_FALSE(in.bad());

        Core::gzifstream again(m_path.c_str(), ios::in | ios::binary);
        // One byte more than was written is asked for, so the read runs into the end of the data
        // and gcount() tells how much really came. It also keeps &fast[0] a real element for
        // length 0.
        std::string fast(length + 1, '\0');
        again.read(&fast[0], static_cast<std::streamsize>(fast.size()));
        fast.resize(static_cast<std::size_t>(again.gcount()));
        EXPECT_EQ(fast, data) << length;
    }
}

TEST_F(GzStreamTest, SmallReadsAfterALargeOneKeepTheirOrder)
{
    const std::string data = pattern(5000);
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out << data;
    }
    Core::gzifstream in(m_path.c_str(), ios::in | ios::binary);
    std::string got;
    // The first five reads take 3 + 700 + 1 + 2000 + 9 = 2713 bytes; the last asks for 4000 and
    // gets the remaining 2287. A large read has to hand out bytes already buffered before it
    // fetches more, or blocks would change places.
    for (std::size_t chunk : {3, 700, 1, 2000, 9, 4000}) {
        std::string part(chunk, '\0');
        in.read(&part[0], static_cast<std::streamsize>(chunk));
        got.append(part, 0, static_cast<std::size_t>(in.gcount()));
    }
    EXPECT_EQ(got, data);
}

TEST_F(GzStreamTest, BufferDestroyedWithoutCloseFinishesTheFile)
{
    const std::string data = pattern(3000);
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out << data;
    }
    EXPECT_EQ(gunzip(readFile(m_path)), data);

    // O_TRUNC empties the file from the first half, so the check below cannot pass on the old
    // bytes.
    const int descriptor = ::open(m_path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(descriptor, 0);
    {
        Core::gzofstream out(descriptor, ios::out | ios::binary);
        ASSERT_TRUE(out.good());
        out << data;
    }
    // Destroying a stream attached to a descriptor finishes the gzip data but leaves the
    // descriptor open for its owner, which is why it can be used again below.
    EXPECT_TRUE(descriptorIsOpen(descriptor));
    EXPECT_EQ(gunzip(readFile(m_path)), data);

    // An explicit close closes the attached descriptor as well.
    Core::gzofstream out(descriptor, ios::out | ios::binary);
    out.close();
    EXPECT_FALSE(out.fail());
    EXPECT_FALSE(descriptorIsOpen(descriptor));
}

TEST_F(GzStreamTest, RefusedOpens)
{
    Core::gzfilebuf buffer;
    // A refused open leaves the buffer closed, so these calls can follow one another on the same
    // object, and closing it afterwards reports null.
    EXPECT_EQ(buffer.open(m_path.c_str(), ios::in | ios::out), nullptr);
    EXPECT_EQ(buffer.open(m_path.c_str(), ios::trunc), nullptr);
    EXPECT_EQ(buffer.open(m_dir.file("missing.gz").c_str(), ios::in), nullptr);
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(buffer.close(), nullptr);

    ASSERT_EQ(buffer.open(m_path.c_str(), ios::out), &buffer);
    EXPECT_EQ(buffer.setCompression(Z_BEST_COMPRESSION, Z_DEFAULT_STRATEGY), Z_OK);
    // Opening while a file is open is refused and must leave that file alone: the four bytes
    // written next still have to arrive at m_path.
    EXPECT_EQ(buffer.open(m_dir.file("other.gz").c_str(), ios::out), nullptr);
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_EQ(buffer.sputn("kept", 4), 4);
    EXPECT_EQ(buffer.close(), &buffer);
    EXPECT_EQ(gunzip(readFile(m_path)), "kept");

    // The stream turns a refused close or open of its buffer into failbit.
    Core::gzifstream closed;
    closed.close();
    EXPECT_TRUE(closed.fail());
    Core::gzifstream missing(m_dir.file("missing.gz").c_str());
    EXPECT_TRUE(missing.fail());
}

TEST_F(GzStreamTest, EachDirectionRefusesTheOther)
{
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out << "abc";
        EXPECT_EQ(out.rdbuf()->sgetc(), EOF);
    }
    InspectableBuffer buffer;
    ASSERT_NE(buffer.open(m_path.c_str(), ios::in | ios::binary), nullptr);
    // Without a put area the sputc below cannot quietly store its byte; it reaches overflow(),
    // which refuses it. The refusal must not move the read position either, so the next byte is
    // still 'a'.
    EXPECT_FALSE(buffer.hasPutArea());
    EXPECT_EQ(buffer.sputc('x'), EOF);
    EXPECT_EQ(buffer.sgetc(), 'a');
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(gunzip(readFile(m_path)), "abc");
}

TEST_F(GzStreamTest, UnbufferedWritingHasNoPutArea)
{
    InspectableBuffer buffer;
    ASSERT_NE(buffer.open(m_path.c_str(), ios::out | ios::binary), nullptr);
    EXPECT_TRUE(buffer.hasPutArea());
    // Asking for no buffer works on a file already open and drops the put area at once.
    ASSERT_EQ(buffer.pubsetbuf(nullptr, 0), &buffer);
    EXPECT_FALSE(buffer.hasPutArea());
    EXPECT_EQ(buffer.sputn("one at a time", 13), 13);
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(gunzip(readFile(m_path)), "one at a time");

    // Still unbuffered on the next open, and reading works a byte at a time.
    ASSERT_NE(buffer.open(m_path.c_str(), ios::in | ios::binary), nullptr);
    std::istream in(&buffer);
    EXPECT_EQ(readAll(in), "one at a time");
}

TEST_F(GzStreamTest, CallersBufferIsUsedAndKept)
{
    // Declared before the buffer, so it is destroyed after it and outlasts a flush made by the
    // buffer's destructor.
    char storage[16];
    Core::gzfilebuf buffer;
    ASSERT_EQ(buffer.pubsetbuf(storage, sizeof storage), &buffer);
    ASSERT_NE(buffer.open(m_path.c_str(), ios::out | ios::binary), nullptr);
    const std::string data = pattern(100);
    // 100 bytes cannot be staged in 16 at once, so the write has to pass them on in between
    // without losing their order.
    EXPECT_EQ(buffer.sputn(data.data(), 100), 100);
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(gunzip(readFile(m_path)), data);

    // Closing keeps it for the next open, which stages its bytes there.
    ASSERT_NE(buffer.open(m_path.c_str(), ios::out | ios::binary), nullptr);
    EXPECT_EQ(buffer.sputn("staged", 6), 6);
    // Six bytes fit in the 16, so before the close they are still in the caller's memory, which
    // shows that the second open uses it.
    EXPECT_EQ(std::string(storage, 6), "staged");
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(gunzip(readFile(m_path)), "staged");
}

// Unbuffered after a caller's buffer: the caller's memory is let go, and
// reading still takes its bytes one at a time.
TEST_F(GzStreamTest, UnbufferedAfterACallersBufferReadsEveryByte)
{
    const std::string data = pattern(100);
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out << data;
    }
    std::string storage(16, '\0');
    InspectableBuffer buffer;
    ASSERT_EQ(buffer.pubsetbuf(&storage[0], 16), &buffer);
    ASSERT_EQ(buffer.pubsetbuf(nullptr, 0), &buffer);
    ASSERT_NE(buffer.open(m_path.c_str(), ios::in | ios::binary), nullptr);
    std::istream in(&buffer);
    EXPECT_EQ(readAll(in), data);
    // The data begins with 7 and 38, so a read into this memory would have replaced its zeros.
    EXPECT_EQ(storage, std::string(16, '\0')) << "the caller's buffer was used";
}

TEST_F(GzStreamTest, DamagedDataIsAnErrorNotAnEnd)
{
    const std::string data = pattern(20000);
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out << data;
    }
    const std::string compressed = readFile(m_path);
    std::string damaged = compressed;
    // Starts past the ten-byte gzip header, so the file is still recognised as gzip; with the
    // magic number gone zlib would pass the bytes through as plain data. XOR with a value other
    // than zero changes every byte it touches.
    for (std::size_t i = 20; i < 60; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    for (const std::string& file : {compressed.substr(0, compressed.size() / 2), damaged}) {
        writeFile(m_path, file);
        Core::gzifstream in(m_path.c_str(), ios::in | ios::binary);
        std::string got(data.size(), '\0');
        in.read(&got[0], static_cast<std::streamsize>(got.size()));
        // Both the file cut in half and the altered one must set badbit, so that a caller can tell
        // damage from a normal end, which sets eofbit without it.
        EXPECT_TRUE(in.bad());
        EXPECT_LT(in.gcount(), static_cast<std::streamsize>(data.size()));
    }
}

TEST(GzWrite, AFailedFinalWriteFailsTheClose)
{
    // Everything fits zlib's buffers, so the only write is the final one.
    Core::gzofstream out("/dev/full", ios::out | ios::binary);
    // /dev/full opens like a normal file and fails writes with "no space left", so the stream is
    // still good here and the error can first appear at the close.
    ASSERT_TRUE(out.good());
    out << "abc";
    out.close();
    EXPECT_TRUE(out.fail());
}

TEST_F(GzStreamTest, PlainBytesReadAsThemselves)
{
    // zlib's read side copies input that lacks the gzip magic number through unchanged.
    writeFile(m_path, "not compressed");
    Core::gzifstream in(m_path.c_str(), ios::in | ios::binary);
    EXPECT_EQ(readAll(in), "not compressed");
    EXPECT_FALSE(in.bad());
}

// A room answer as it reads in a failure message.
const char* roomName(Core::gzfilebuf::Room room)
{
    // No default case, so a compiler that warns about unhandled enumerators points here when Room
    // gains one.
    switch (room) {
    case Core::gzfilebuf::Room::kYes: return "yes";
    case Core::gzfilebuf::Room::kNo: return "no";
    case Core::gzfilebuf::Room::kUnknown: return "unknown";
    }
    return "?";
}

// What a file open for reading can still hold, from its length and its last
// four bytes alone (the bytes between need not inflate). A member's trailer
// gives its size modulo 2^32, and deflate makes at most 1032 bytes of one:
// a file of 4,200,000 bytes may hold 4,334,400,000, so a trailer saying 10
// allows 10 + 2^32 = 4,294,967,306 and no more, there being one member.
struct AnnouncedRoomCase {
    const char* name;
    // A name inside the temporary directory; the test adds the directory itself.
    const char* file;
    std::uint64_t bytes;
    Core::gzfilebuf::Room room;
};

TEST_F(GzStreamTest, TheRoomAFileAnnouncesEndsWhereItsTrailerAndLengthSay)
{
    using Room = Core::gzfilebuf::Room;
    {
        Core::gzofstream out(m_dir.file("thousand.gz").c_str(), ios::out | ios::binary);
        out << std::string(1000, '\0');
    }
    // The search starts at byte 1 to skip the file's own header. A second match could be another
    // member, and then the trailer would no longer speak for the whole file.
    ASSERT_EQ(readFile(m_dir.file("thousand.gz")).find("\x1f\x8b\x08", 1), std::string::npos) << "one member";
    std::string longFile = TestSupport::bytes({0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0xff});
    // Ten header bytes and zeros up to 4,199,996, then the four-byte size, make exactly 4,200,000
    // bytes.
    longFile.resize(4200000 - 4, '\0');
    TestSupport::appendU32(longFile, 10);
    writeFile(m_dir.file("long.gz"), longFile);
    writeFile(m_dir.file("plain.gz"), "not compressed");
    // For the long file the sizes that leave 10 modulo 2^32 are 10, 4,294,967,306 and
    // 8,589,934,602. The last is above the 4,334,400,000 that deflate can make of the file, so the
    // middle one is the edge.
    const AnnouncedRoomCase cases[] = {
        {"one member: its size", "thousand.gz", 1000, Room::kYes},
        {"one member: a byte more", "thousand.gz", 1001, Room::kNo},
        {"a long file: the largest size of its trailer's remainder", "long.gz", 4294967306u, Room::kYes},
        {"a long file: a byte more", "long.gz", 4294967307u, Room::kNo},
        {"a long file: past what deflate makes of it", "long.gz", 4334400001u, Room::kNo},
        {"plain bytes: their length", "plain.gz", 14, Room::kYes},
        {"plain bytes: a byte more", "plain.gz", 15, Room::kNo},
    };
    for (const AnnouncedRoomCase& c : cases) {
        Core::gzfilebuf buffer;
        ASSERT_NE(buffer.open(m_dir.file(c.file).c_str(), ios::in | ios::binary), nullptr);
        // Compared as words, so a failure prints "yes" or "no" instead of an enumerator's number.
        EXPECT_STREQ(roomName(buffer.roomFor(c.bytes)), roomName(c.room)) << c.name;
    }
}

// zlib's input buffer is large for a large file: a read call per few bytes
// would make a large package's load take seconds of system time per MiB.
TEST_F(GzStreamTest, ALargeFileReadsWithoutACallPerFewBytes)
{
    std::string data(2 * 1024 * 1024, '\0');
    // Bytes deflate cannot shrink: the high byte of a linear congruence.
    std::uint32_t state = 7;
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the top byte is taken.
        c = static_cast<char>(state >> 24);
    }
    {
        Core::gzofstream out(m_path.c_str(), ios::out | ios::binary);
        out.rdbuf()->setCompression(Z_BEST_SPEED, Z_DEFAULT_STRATEGY);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    const double start = TestSupport::threadCpuSeconds();
    Core::gzifstream in(m_path.c_str(), ios::in | ios::binary);
    std::string got(data.size(), '\0');
    in.read(&got[0], static_cast<std::streamsize>(got.size()));
    EXPECT_LT(TestSupport::threadCpuSeconds() - start, 0.5);
    // A plain comparison keeps a failure from printing two strings of 2 MiB.
    EXPECT_TRUE(got == data);
}

}
