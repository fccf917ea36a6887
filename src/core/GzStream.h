#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// zlib's gzFile is a pointer to this.
struct gzFile_s;

namespace Core {

// A stream buffer over zlib's gzip file functions. A file is open either for
// reading or for writing, never both; positions cannot be told or changed.
// A read error of zlib (damaged or cut data) is thrown as std::runtime_error,
// which the stream turns into badbit; a clean end of data is end-of-file.
class gzfilebuf : public std::streambuf {
public:
    gzfilebuf();
    gzfilebuf(const gzfilebuf&) = delete;
    gzfilebuf& operator=(const gzfilebuf&) = delete;
    // Finishes and closes the gzip stream even without close(); a descriptor
    // given to attach() stays open then.
    ~gzfilebuf() override;

    // Both return this on success, null on failure (already open, in + out,
    // a mode without a zlib mode string, or zlib refusing).
    gzfilebuf* open(const char* fileName, std::ios_base::openmode mode);
    gzfilebuf* attach(int descriptor, std::ios_base::openmode mode);
    bool isOpen() const { return m_file != nullptr; }
    // Null when nothing was open, or when flushing or closing failed. Closes an
    // attached descriptor too.
    gzfilebuf* close();
    int setCompression(int level, int strategy);

    // Whether the data still to come can hold bytes more: yes when what the
    // file announces leaves room for them, no when it certainly cannot, and
    // unknown where the file cannot tell (not a regular file, or open for
    // writing). A gzip file announces its size modulo 2^32 in its last four
    // bytes; no deflate data inflates more than 1032 times its length.
    enum class Room { kYes, kNo, kUnknown };
    Room roomFor(std::uint64_t bytes);

    // The zlib mode string of an open mode; false when it has none.
    static bool modeString(std::ios_base::openmode mode, std::string& out);

protected:
    int_type overflow(int_type c) override;
    std::streamsize showmanyc() override;
    int_type underflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    std::streambuf* setbuf(char_type* buffer, std::streamsize size) override;
    int sync() override;

private:
    bool readable() const { return m_file && (m_openMode & std::ios_base::in); }
    bool writable() const { return m_file && (m_openMode & std::ios_base::out); }
    gzfilebuf* openWith(gzFile_s* file, std::ios_base::openmode mode, int descriptor);
    // Reads the file's length and gzip trailer through the descriptor, without
    // moving it.
    void measure(int descriptor);
    // Whether no second gzip member can start after the first one's header.
    bool holdsOneMember();
    // gzread, with zlib's errors thrown; 0 at a clean end of data.
    int readFile(char* into, unsigned size);
    gzfilebuf* closeFile(bool closeDescriptor);
    void setupBuffer();
    void releaseBuffer();

    gzFile_s* m_file = nullptr;
    std::ios_base::openmode m_openMode{};
    // The caller's descriptor of an attached file: zlib works on a duplicate,
    // so finishing the stream never has to close the caller's.
    int m_descriptor = -1;
    std::unique_ptr<char[]> m_ownedBuffer;
    char* m_buffer = nullptr;
    std::streamsize m_bufferSize = 512;
    bool m_ownsBuffer = true;
    // No put area: characters go to zlib one at a time.
    bool m_unbuffered = false;

    // What a file open for reading announces, -1 where it cannot tell: its
    // bytes from the start position, the uncompressed size its trailer gives,
    // and the most that its bytes can inflate to.
    int m_readDescriptor = -1;
    std::int64_t m_start = 0;
    std::int64_t m_length = -1;
    std::int64_t m_announced = -1;
    std::int64_t m_mostPossible = -1;
    // 1 when no second member can follow, 0 when one may, -1 until looked.
    int m_oneMember = -1;
    // Uncompressed bytes zlib has handed over.
    std::int64_t m_inflated = 0;
};

// A gzip file stream; the input and output streams differ only in the
// direction that every open adds to the mode.
template <class Stream, std::ios_base::openmode kDirection>
class gzfilestream : public Stream {
public:
    gzfilestream() : Stream(nullptr) { Stream::rdbuf(&m_buffer); }
    explicit gzfilestream(const char* fileName, std::ios_base::openmode mode = kDirection)
        : gzfilestream()
    {
        open(fileName, mode);
    }
    explicit gzfilestream(int descriptor, std::ios_base::openmode mode = kDirection) : gzfilestream()
    {
        attach(descriptor, mode);
    }

    gzfilebuf* rdbuf() const { return const_cast<gzfilebuf*>(&m_buffer); }
    void open(const char* fileName, std::ios_base::openmode mode = kDirection)
    {
        opened(m_buffer.open(fileName, mode | kDirection));
    }
    void attach(int descriptor, std::ios_base::openmode mode = kDirection)
    {
        opened(m_buffer.attach(descriptor, mode | kDirection));
    }
    void close()
    {
        if (!m_buffer.close())
            this->setstate(std::ios_base::failbit);
    }

private:
    void opened(const gzfilebuf* result)
    {
        if (result)
            this->clear();
        else
            this->setstate(std::ios_base::failbit);
    }

    gzfilebuf m_buffer;
};

class gzifstream : public gzfilestream<std::istream, std::ios_base::in> {
public:
    using gzfilestream::gzfilestream;
};

class gzofstream : public gzfilestream<std::ostream, std::ios_base::out> {
public:
    using gzfilestream::gzfilestream;
};

}
