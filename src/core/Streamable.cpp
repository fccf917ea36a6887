/*
 * Turns strings and fixed-width numbers into bytes and back. Numbers go lowest byte first whatever
 * the machine's own order, and strings end with a zero byte. A number's read returns false on a
 * short stream and leaves the caller's value untouched, because the bytes land in a local array
 * first.
 */
#include "core/Streamable.h"

namespace Core {

// The value must hold no zero byte: "a\0b" would read back as "a", with "b" left for the next
// read.
void writeString(std::ostream& out, const std::string& value)
{
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    out.put('\0');
}

std::string readString(std::istream& in)
{
    std::string result;
    std::streambuf* buf = in.rdbuf();
    // Reading straight from the buffer skips the stream's own checks, so the state is tested here
    // and set by hand below.
    if (!in.good() || !buf) {
        in.setstate(std::ios::failbit);
        return result;
    }
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // The characters read so far are still returned; only the stream state shows that the
            // terminator was missing.
            in.setstate(std::ios::eofbit | std::ios::failbit);
            break;
        }
        if (c == 0)
            break;
        result.push_back(static_cast<char>(c));
    }
    return result;
}

namespace {

template <std::size_t N>
bool readBytes(std::istream& in, unsigned char (&bytes)[N])
{
    in.read(reinterpret_cast<char*>(bytes), N);
    return in.gcount() == static_cast<std::streamsize>(N) && !in.fail();
}

std::uint32_t assemble32(const unsigned char (&b)[4])
{
    // Widened to unsigned before shifting, so a top byte of 0x80 or more never shifts into an
    // int's sign bit. Bytes 01 02 00 00 give 1 + 512 = 513.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void write32(std::ostream& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

}

bool readU8(std::istream& in, std::uint8_t& value)
{
    unsigned char b[1];
    if (!readBytes(in, b))
        return false;
    value = b[0];
    return true;
}

bool readU16(std::istream& in, std::uint16_t& value)
{
    unsigned char b[2];
    if (!readBytes(in, b))
        return false;
    value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool readU32(std::istream& in, std::uint32_t& value)
{
    unsigned char b[4];
    if (!readBytes(in, b))
        return false;
    value = assemble32(b);
    return true;
}

bool readI32(std::istream& in, std::int32_t& value)
{
    std::uint32_t u = 0;
    if (!readU32(in, u))
        return false;
    value = static_cast<std::int32_t>(u);
    return true;
}

bool readF32(std::istream& in, float& value)
{
    std::uint32_t u = 0;
    if (!readU32(in, u))
        return false;
    // Copies the bits without converting the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&value, &u, sizeof value);
    return true;
}

void writeU8(std::ostream& out, std::uint8_t value)
{
    out.put(static_cast<char>(value));
}

void writeU16(std::ostream& out, std::uint16_t value)
{
    const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.write(b, 2);
}

void writeU32(std::ostream& out, std::uint32_t value)
{
    write32(out, value);
}

void writeI32(std::ostream& out, std::int32_t value)
{
    write32(out, static_cast<std::uint32_t>(value));
}

void writeF32(std::ostream& out, float value)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &value, sizeof u);
    write32(out, u);
}

// Returns -1 when the length cannot be told and 0 for a stream already failed. At position 30 of
// 100 bytes it returns 70.
std::int64_t bytesLeft(std::istream& in)
{
    std::streambuf* buf = in.rdbuf();
    if (!buf || !in.good())
        return in.good() ? -1 : 0;
    const std::streampos here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1))
        return -1;
    const std::streampos end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    // Goes back before the end is judged, so the read position is restored on the -1 path too.
    buf->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here)
        return -1;
    return static_cast<std::int64_t>(end - here);
}

}
