#pragma once

#include "core/Streamable.h"
#include "math/Vector4.h"

#include <cstdint>

namespace Rend {

// A colour or plane reaches its field only when all four floats arrived.
inline bool readVector4(std::istream& in, Math::Vector4& value)
{
    Math::Vector4 v;
    if (!Core::readF32(in, v.x) || !Core::readF32(in, v.y) || !Core::readF32(in, v.z)
        || !Core::readF32(in, v.w))
        return false;
    value = v;
    return true;
}

inline void writeVector4(std::ostream& out, const Math::Vector4& value)
{
    Core::writeF32(out, value.x);
    Core::writeF32(out, value.y);
    Core::writeF32(out, value.z);
    Core::writeF32(out, value.w);
}

}
