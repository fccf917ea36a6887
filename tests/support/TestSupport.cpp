/*
 * Builds and prints byte strings, provides folders and environment values that are undone by
 * destructors, checks messages and errors, decodes gzip data, measures recorded sound and bounds a
 * process's memory. The append functions add to the caller's string, so a stream is assembled by
 * calling them in field order. The sound functions share one layout, left samples at even indexes
 * and right at odd, and count positions in frames, so a loud frame's index can serve as a bound
 * for sineFrequency.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace TestSupport {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v & 0xFF));
    return out;
}

void appendU32(std::string& out, std::uint32_t value)
{
    // Shifting fixes the byte order whatever the host's: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendF32(std::string& out, float value)
{
    std::uint32_t u = 0;
    // Copies the bits rather than converting the value, so 1.0f becomes 0x3F800000 and is appended
    // as 00 00 80 3F.
    std::memcpy(&u, &value, sizeof u);
    appendU32(out, u);
}

void appendString(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}

std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out.push_back(' ');
        // Where char is signed, a byte past 0x7F would otherwise give a negative index into the
        // digits.
        const auto b = static_cast<unsigned char>(data[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

TempDir::TempDir()
{
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("tavro-test-" + std::to_string(device()));
        // The call returns false when the directory already exists, so a name in use leads to
        // another draw instead of a shared folder.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void expectRuntimeError(const std::function<void()>& call, const std::string& message)
{
    // Exceptions of other types are not caught here and pass on to the caller.
    try {
        call();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), message);
        return;
    }
    ADD_FAILURE() << "no std::runtime_error, expected \"" << message << "\"";
}

void expectNoControlBytesButLineEnds(const std::string& messages)
{
    const auto control = std::find_if(messages.begin(), messages.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c != '\n' && (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f));
    });
    // Without a control byte the search stops at the end and both sides equal the size; otherwise
    // the left side is the offset of the first one.
    EXPECT_EQ(static_cast<std::size_t>(control - messages.begin()), messages.size())
        << "a control byte in [" << messages << "]";
}

std::string gunzip(const std::string& compressed)
{
    z_stream stream{};
    // 16 + window bits: gzip wrapping only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    char chunk[4096];
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    // Both conditions matter: truncated or empty input never reaches the stream's end, and bytes
    // left after it, such as a second gzip member, are refused too.
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete)
        throw std::runtime_error("not one complete gzip stream");
    return out;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    // The old value is copied before the change because setenv may invalidate the pointer from
    // getenv. The flag tells a variable that was set but empty from one that was absent.
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::vector<std::int16_t> readStereo16(const std::filesystem::path& path)
{
    const std::string bytes = readFile(path);
    // Only whole 4-byte frames are kept: 10 bytes give 4 samples and the last 2 bytes are dropped.
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::int64_t firstLoudFrame(const std::vector<std::int16_t>& stereo)
{
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
        if (std::abs(stereo[i]) > 3277)
            return static_cast<std::int64_t>(i / 2);
    return -1;
}

std::int64_t lastLoudFrame(const std::vector<std::int16_t>& stereo)
{
    // Here the index counts frames, not samples. Testing before decrementing lets the unsigned
    // index reach frame 0 and skips the loop for empty input.
    for (std::size_t i = stereo.size() / 2; i-- > 0;)
        if (std::abs(stereo[2 * i]) > 3277)
            return static_cast<std::int64_t>(i);
    return -1;
}

double sineFrequency(const std::vector<std::int16_t>& stereo, int channel, std::int64_t from, std::int64_t to,
                     double rate)
{
    const auto frames = static_cast<std::int64_t>(stereo.size() / 2);
    from = std::clamp<std::int64_t>(from, 0, frames);
    // A range whose end lies before its start becomes empty and yields 0.
    to = std::clamp<std::int64_t>(to, from, frames);
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::int64_t i = from + 1; i < to; ++i) {
        const double a = stereo[static_cast<std::size_t>(2 * (i - 1) + channel)];
        const double b = stereo[static_cast<std::size_t>(2 * i + channel)];
        // A zero sample counts as already risen, so -5, 0, 5 is one crossing. The strict test on
        // the first sample also keeps the divisor below from being zero. Samples -100 and 300 put
        // the crossing a quarter of the way between them.
        if (a < 0.0 && b >= 0.0) {
            last = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0)
                first = last;
            ++crossings;
        }
    }
    // The crossings enclose one period fewer than their number: 11 of them spanning 1000 frames at
    // 44100 Hz give 10 * 44100 / 1000 = 441 Hz.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double threadCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void limitAddressSpace(std::uint64_t headroom)
{
    // A death test's child reports no failure of its own: only its exit
    // status and standard error reach the test.
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "TestSupport::limitAddressSpace: %s: the test cannot run within its bound\n", why.c_str());
        std::fflush(stderr);
        // Ends the child without running exit handlers or static destructors.
        std::_Exit(kAddressSpaceNotLimited);
    };
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first field of statm is the total mapped size in pages, which the page size turns into
    // bytes below.
    if (!(statm >> pages) || pages == 0)
        fail("the size of the process could not be read from /proc/self/statm");
    const rlim_t limit = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
    // Lowering the hard limit along with the soft one keeps an unprivileged process from raising
    // it again.
    const rlimit bounds{limit, limit};
    if (setrlimit(RLIMIT_AS, &bounds) != 0)
        fail("setrlimit(RLIMIT_AS, " + std::to_string(limit) + " bytes) failed: " + std::strerror(errno));
}

}
