#pragma once

#include "core/ChargedArray.h"
#include "core/Streamable.h"
#include "math/Vector3.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace SG {

// A vector reaches its field only when all three floats arrived.
inline bool readVector3(std::istream& in, Math::Vector3& value)
{
    Math::Vector3 v;
    if (!Core::readF32(in, v.x) || !Core::readF32(in, v.y) || !Core::readF32(in, v.z))
        return false;
    value = v;
    return true;
}

inline void writeVector3(std::ostream& out, const Math::Vector3& value)
{
    Core::writeF32(out, value.x);
    Core::writeF32(out, value.y);
    Core::writeF32(out, value.z);
}

// A flag byte: any value but 0 is true, and the field keeps its value when
// the byte did not arrive.
inline void readFlag(std::istream& in, std::uint8_t& flag)
{
    std::uint8_t byte = 0;
    if (Core::readU8(in, byte))
        flag = byte;
}

// Room for the entries a stored count announces, each at least entryBytes
// of the stream, charged under `what`: as many as the stream can still
// hold where it can tell, none where it cannot (the array then grows as
// they arrive). The count alone sizes nothing; once the entries are in,
// shrink_to_fit leaves the charge at what they hold.
template <class T>
void reserveStored(Core::ChargedArray<T>& array, std::uint32_t count, std::size_t entryBytes, std::istream& in,
                   const std::string& what)
{
    const std::int64_t left = Core::bytesLeft(in);
    const std::uint64_t fits = left > 0 ? std::uint64_t(left) / entryBytes : 0;
    array.clear();
    array.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, fits)), what);
}

// A count and that many names, each at least its 0 byte, into a charged
// list; a stream that ends before them throws `cutMessage`.
inline void readNameList(std::istream& in, Core::ChargedArray<std::string>& names, const std::string& what,
                         const char* cutMessage)
{
    const std::uint32_t count = Core::readCount(in);
    const std::size_t first = names.size();
    if (first == 0)
        reserveStored(names, count, 1, in, what);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name = Core::readString(in);
        if (!in)
            throw std::runtime_error(cutMessage);
        names.push_back(std::move(name));
    }
    names.shrink_to_fit();
}

}
