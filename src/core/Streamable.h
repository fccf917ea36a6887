#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

namespace Core {

// Base of everything stored in a package: a body read from and written to a
// byte stream, in a fixed field order of the class's own.
class Streamable : public virtual Countable {
public:
    virtual void read(std::istream& in) = 0;
    virtual void write(std::ostream& out) const = 0;
};

// A string is its bytes and one 0 byte. Reading stops at the 0 byte or at
// the first failed read, keeping what arrived.
void writeString(std::ostream& out, const std::string& value);
std::string readString(std::istream& in);

// Little-endian fixed-width numbers. A read fills `value` only when every byte
// arrived, and reports whether it did.
bool readU8(std::istream& in, std::uint8_t& value);
bool readU16(std::istream& in, std::uint16_t& value);
bool readU32(std::istream& in, std::uint32_t& value);
bool readI32(std::istream& in, std::int32_t& value);
bool readF32(std::istream& in, float& value);

void writeU8(std::ostream& out, std::uint8_t value);
void writeU16(std::ostream& out, std::uint16_t value);
void writeU32(std::ostream& out, std::uint32_t value);
void writeI32(std::ostream& out, std::int32_t value);
void writeF32(std::ostream& out, float value);

// A count that cannot be read counts as 0.
inline std::uint32_t readCount(std::istream& in)
{
    std::uint32_t count = 0;
    readU32(in, count);
    return count;
}

// Bytes the stream can still deliver, or -1 when it cannot tell (a stream
// that cannot seek, such as the gzip stream).
std::int64_t bytesLeft(std::istream& in);

}
