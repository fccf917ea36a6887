/*
 * Connects the standard stream buffer interface to zlib's gzip files. Opening or attaching yields
 * a gzFile, which openWith measures when it is read and gives its buffers; reads then pass through
 * underflow or xsgetn to readFile, and writes collect in the put area until overflow hands them to
 * gzwrite. For a regular file being read, the sizes found at opening and the running count of
 * inflated bytes let roomFor judge a requested size before it is read. Closing flushes the put
 * area first, then finishes the gzip stream, then frees the buffer.
 */
#include "core/GzStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Core {

namespace {

using Traits = std::char_traits<char>;

// zlib counts in unsigned int; larger requests are split.
constexpr std::streamsize kLargestCall = 1 << 30;
constexpr unsigned kZlibBuffer = 128 * 1024;
// zlib's own default, enough for files smaller than the large buffer.
constexpr unsigned kSmallZlibBuffer = 8 * 1024;

// Deflate's densest code: a 258-byte match in two bits.
constexpr std::int64_t kMostInflation = 1032;
// A gzip member's 10-byte header and 8-byte trailer.
constexpr std::int64_t kSmallestMember = 18;

// pread leaves the file offset alone, which matters because zlib reads on from that offset. A
// short read counts as failure.
bool readAt(int descriptor, std::int64_t offset, unsigned char* into, std::size_t size)
{
    return ::pread(descriptor, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

}

gzfilebuf::gzfilebuf() = default;

// The result of closing is dropped here, so a caller who needs to know whether the last bytes were
// written must call close() first.
gzfilebuf::~gzfilebuf()
{
    closeFile(false);
    releaseBuffer();
}

// Only in, out, trunc and app choose the letter; in with binary gives "rb", for example. Reading
// and writing together, or trunc without out, has no string, and `out` is then left untouched.
bool gzfilebuf::modeString(std::ios_base::openmode mode, std::string& out)
{
    using std::ios_base;
    const ios_base::openmode kinds = mode & (ios_base::in | ios_base::out | ios_base::trunc | ios_base::app);
    if (kinds == ios_base::out || kinds == (ios_base::out | ios_base::trunc))
        out = "w";
    else if (kinds == (ios_base::out | ios_base::app))
        out = "a";
    else if (kinds == ios_base::in)
        out = "r";
    else
        return false;
    if (mode & ios_base::binary)
        out += 'b';
    return true;
}

gzfilebuf* gzfilebuf::open(const char* fileName, std::ios_base::openmode mode)
{
    std::string zlibMode;
    if (m_file || !modeString(mode, zlibMode))
        return nullptr;
    if (!(mode & std::ios_base::in)) {
        gzFile file = gzopen(fileName, zlibMode.c_str());
        if (!file)
            return nullptr;
        return openWith(file, mode, -1);
    }
    // Opened here, so that its length and trailer can be read beside zlib.
    const int descriptor = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    gzFile file = gzdopen(descriptor, zlibMode.c_str());
    // zlib takes over the descriptor only when gzdopen succeeds; until then it has to be closed
    // here.
    if (!file) {
        ::close(descriptor);
        return nullptr;
    }
    return openWith(file, mode, descriptor);
}

gzfilebuf* gzfilebuf::attach(int descriptor, std::ios_base::openmode mode)
{
    std::string zlibMode;
    if (m_file || !modeString(mode, zlibMode))
        return nullptr;
    const int duplicate = ::dup(descriptor);
    if (duplicate < 0)
        return nullptr;
    gzFile file = gzdopen(duplicate, zlibMode.c_str());
    if (!file) {
        ::close(duplicate);
        return nullptr;
    }
    // Recorded only once nothing can fail any more, so a failed attach never leaves a descriptor
    // for a later close to shut.
    m_descriptor = descriptor;
    return openWith(file, mode, (mode & std::ios_base::in) ? duplicate : -1);
}

// Every measured value is reset first, since the same object may be opened again after a close.
// gzbuffer must come before the first read or write, because zlib refuses to change its buffer
// size after that.
gzfilebuf* gzfilebuf::openWith(gzFile file, std::ios_base::openmode mode, int descriptor)
{
    m_readDescriptor = -1;
    m_length = m_announced = m_mostPossible = -1;
    m_oneMember = -1;
    m_inflated = 0;
    if (descriptor >= 0)
        measure(descriptor);
    // zlib's own 8 KiB input buffer means a read call per 8 KiB of file;
    // a larger one keeps large package loads close to a bare gzread loop.
    const bool small = m_length >= 0 && m_length < static_cast<std::int64_t>(kZlibBuffer);
    gzbuffer(file, small ? kSmallZlibBuffer : kZlibBuffer);
    m_file = file;
    m_openMode = mode;
    setupBuffer();
    return this;
}

void gzfilebuf::measure(int descriptor)
{
    struct stat status {};
    // Leaving early keeps the sizes at -1, and roomFor then answers unknown.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
    if (start < 0 || start > status.st_size)
        return;
    m_readDescriptor = descriptor;
    m_start = start;
    m_length = status.st_size - start;
    unsigned char magic[2] = {};
    if (m_length < 2 || !readAt(descriptor, m_start, magic, 2) || magic[0] != 0x1f || magic[1] != 0x8b) {
        // zlib hands over bytes without the gzip magic as they are.
        m_announced = m_mostPossible = m_length;
        m_oneMember = 1;
        return;
    }
    m_mostPossible = m_length * kMostInflation;
    unsigned char trailer[4] = {};
    if (m_length < kSmallestMember || !readAt(descriptor, m_start + m_length - 4, trailer, 4)) {
        // Without a trailer to read, the upper bound stands in for the announced size.
        m_announced = m_mostPossible;
        return;
    }
    const std::int64_t sizeModulo = static_cast<std::int64_t>(trailer[0]) | static_cast<std::int64_t>(trailer[1]) << 8 |
                                    static_cast<std::int64_t>(trailer[2]) << 16 |
                                    static_cast<std::int64_t>(trailer[3]) << 24;
    // The largest size with that remainder that the bytes can inflate to.
    constexpr std::int64_t kWrap = std::int64_t{1} << 32;
    // For example, 10,000,000 bytes can inflate to at most 10,320,000,000. A trailer of 5 may then
    // mean 5, 4,294,967,301 or 8,589,934,597, and the last is taken. A trailer above the bound is
    // cut to the bound.
    m_announced = sizeModulo > m_mostPossible ? m_mostPossible
                                              : sizeModulo + (m_mostPossible - sizeModulo) / kWrap * kWrap;
}

// Scans the compressed bytes at most once per opening and keeps the answer. The three bytes may
// also turn up by chance inside one member; that, like a failed read, counts as a possible second
// member, so roomFor answers unknown rather than no.
bool gzfilebuf::holdsOneMember()
{
    if (m_oneMember < 0) {
        // Every further member starts with the magic and the deflate method.
        static const unsigned char kMemberStart[3] = {0x1f, 0x8b, 0x08};
        constexpr std::size_t kBlock = 64 * 1024;
        std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
        m_oneMember = 1;
        // Starts at 1 to pass over the first member's own magic. Blocks overlap by two bytes, so a
        // three-byte start lying across a block border is still found whole.
        for (std::int64_t at = 1; at + 3 <= m_length; at += static_cast<std::int64_t>(kBlock) - 2) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, m_length - at));
            if (!readAt(m_readDescriptor, m_start + at, block.get(), size)) {
                m_oneMember = 0;
                break;
            }
            if (std::search(block.get(), block.get() + size, kMemberStart, kMemberStart + 3) != block.get() + size) {
                m_oneMember = 0;
                break;
            }
        }
    }
    return m_oneMember == 1;
}

gzfilebuf::Room gzfilebuf::roomFor(std::uint64_t bytes)
{
    if (!readable() || m_announced < 0)
        return Room::kUnknown;
    // Bytes waiting in the get area have been inflated but not yet read by the caller, so they
    // still count as data to come.
    const std::int64_t delivered = m_inflated - (egptr() - gptr());
    const std::int64_t most = m_mostPossible - delivered;
    if (most < 0 || bytes > static_cast<std::uint64_t>(most))
        return Room::kNo;
    // With 100 bytes announced and 40 delivered, a request for 60 is a yes; 61 goes on to the
    // member scan, if the upper bound allows it.
    if (bytes <= static_cast<std::uint64_t>(std::max<std::int64_t>(m_announced - delivered, 0)))
        return Room::kYes;
    // The last four bytes tell the whole size only when they close the one
    // member there is.
    return holdsOneMember() ? Room::kNo : Room::kUnknown;
}

gzfilebuf* gzfilebuf::close()
{
    return closeFile(true);
}

gzfilebuf* gzfilebuf::closeFile(bool closeDescriptor)
{
    if (!m_file)
        return nullptr;
    // Must run while m_file is still set, as it writes out what the put area holds. Later steps go
    // on even if it fails, so the file is closed in any case and only the result tells.
    bool flushed = sync() == 0;
    // zlib forgets a failed final write by the time gzclose returns, so the
    // finishing flush is where a full disk shows.
    if (writable() && gzflush(m_file, Z_FINISH) != Z_OK)
        flushed = false;
    const int closed = gzclose(m_file);
    m_file = nullptr;
    m_readDescriptor = -1;
    m_announced = -1;
    m_openMode = {};
    if (m_descriptor >= 0 && closeDescriptor)
        ::close(m_descriptor);
    m_descriptor = -1;
    releaseBuffer();
    return flushed && closed >= 0 ? this : nullptr;
}

int gzfilebuf::setCompression(int level, int strategy)
{
    return gzsetparams(m_file, level, strategy);
}

void gzfilebuf::setupBuffer()
{
    if (!m_buffer) {
        // Size 0 means unbuffered writing; reading still needs one byte.
        if (m_bufferSize <= 0) {
            m_unbuffered = true;
            m_bufferSize = 1;
        }
        m_ownedBuffer.reset(new char[static_cast<std::size_t>(m_bufferSize)]);
        m_buffer = m_ownedBuffer.get();
    }
    setg(m_buffer, m_buffer, m_buffer);
    // One byte is kept back so overflow can always add its character. A file
    // open for reading has no put area: nothing may be written into it.
    if (m_unbuffered || !(m_openMode & std::ios_base::out))
        setp(nullptr, nullptr);
    else
        setp(m_buffer, m_buffer + m_bufferSize - 1);
}

// A caller's buffer stays in m_buffer for the next opening; only an owned one is freed. An
// unbuffered file's size goes back to 0 so that setupBuffer sees it as unbuffered again.
void gzfilebuf::releaseBuffer()
{
    if (m_ownsBuffer) {
        m_ownedBuffer.reset();
        m_buffer = nullptr;
        if (m_unbuffered)
            m_bufferSize = 0;
    }
    setg(m_buffer, m_buffer, m_buffer);
    setp(nullptr, nullptr);
}

std::streambuf* gzfilebuf::setbuf(char_type* buffer, std::streamsize size)
{
    if (sync() == -1)
        return nullptr;
    // Set before releasing so that m_buffer is cleared even when it was a caller's, which is
    // forgotten and not freed.
    m_ownsBuffer = true;
    releaseBuffer();
    if (!buffer || size <= 0) {
        m_unbuffered = true;
        m_bufferSize = 0;
    } else {
        m_ownsBuffer = false;
        m_unbuffered = false;
        m_buffer = buffer;
        m_bufferSize = size;
    }
    setupBuffer();
    return this;
}

int gzfilebuf::readFile(char* into, unsigned size)
{
    const int got = gzread(m_file, into, size);
    if (got > 0) {
        m_inflated += got;
        return got;
    }
    int error = Z_OK;
    const char* message = gzerror(m_file, &error);
    // A cut gzip file reads as 0 with Z_BUF_ERROR: that is damage too.
    if (got < 0 || error != Z_OK)
        throw std::runtime_error(std::string("gzip read failed: ") + message);
    return 0;
}

gzfilebuf::int_type gzfilebuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return Traits::to_int_type(*gptr());
    if (!readable())
        return Traits::eof();
    setg(m_buffer, m_buffer, m_buffer);
    const int got = readFile(m_buffer, static_cast<unsigned>(std::min(m_bufferSize, kLargestCall)));
    if (got == 0)
        return Traits::eof();
    setg(m_buffer, m_buffer, m_buffer + got);
    return Traits::to_int_type(*gptr());
}

// Empties the get area first, then picks a path by what is left. With a 512-byte buffer holding
// 100 bytes, a request for 2000 copies 100 and reads 1900 directly; a request for 300 copies 100,
// refills through underflow and copies 200. The count falls short only at the end of data or when
// the file is not readable.
std::streamsize gzfilebuf::xsgetn(char_type* s, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize take = std::min(buffered, n - done);
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(take));
            setg(eback(), gptr() + take, egptr());
            done += take;
            continue;
        }
        if (!readable())
            break;
        const std::streamsize left = n - done;
        if (left >= m_bufferSize) {
            // Large reads go straight into the caller's memory.
            const int got = readFile(s + done, static_cast<unsigned>(std::min(left, kLargestCall)));
            if (got == 0)
                break;
            done += got;
        } else if (Traits::eq_int_type(underflow(), Traits::eof())) {
            break;
        }
    }
    return done;
}

std::streamsize gzfilebuf::showmanyc()
{
    if (!readable())
        return -1;
    return egptr() - gptr();
}

gzfilebuf::int_type gzfilebuf::overflow(int_type c)
{
    const bool isEof = Traits::eq_int_type(c, Traits::eof());
    if (pbase()) {
        // After a failed write of a full buffer, pptr stands one past epptr. This test then
        // refuses further characters, which would land outside the buffer, and makes the sync in
        // closeFile report the failure.
        if (pptr() < pbase() || pptr() > epptr())
            return Traits::eof();
        if (!isEof) {
            *pptr() = Traits::to_char_type(c);
            pbump(1);
        }
        // With a 512-byte buffer the put area is 511 long; the character just added makes 512
        // pending.
        const std::streamsize pending = pptr() - pbase();
        if (pending > 0) {
            if (!writable())
                return Traits::eof();
            if (gzwrite(m_file, pbase(), static_cast<unsigned>(pending)) != pending)
                return Traits::eof();
            setp(pbase(), epptr());
        }
    } else if (!isEof) {
        if (!writable())
            return Traits::eof();
        const char one = Traits::to_char_type(c);
        if (gzwrite(m_file, &one, 1) != 1)
            return Traits::eof();
    }
    // A flush passes end-of-file in, so success has to return something else, or sync would take
    // it for a failure.
    return isEof ? Traits::not_eof(c) : c;
}

int gzfilebuf::sync()
{
    return Traits::eq_int_type(overflow(Traits::eof()), Traits::eof()) ? -1 : 0;
}

}
