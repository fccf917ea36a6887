#pragma once

#include "core/Streamable.h"
#include "math/Vector3.h"

#include <cstdint>
#include <istream>
#include <ostream>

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

}
