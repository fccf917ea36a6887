#pragma once

// Stream fields and look-ups the node kinds share.

#include "core/Ref.h"
#include "core/Streamable.h"
#include "math/Vector2.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "sg/MissingNames.h"

#include <istream>
#include <ostream>
#include <string>

namespace SG {

// Both floats arrive or the field keeps its value.
inline bool readVector2(std::istream& in, Math::Vector2& value)
{
    Math::Vector2 v;
    if (!Core::readF32(in, v.x) || !Core::readF32(in, v.y))
        return false;
    value = v;
    return true;
}

inline void writeVector2(std::ostream& out, const Math::Vector2& value)
{
    Core::writeF32(out, value.x);
    Core::writeF32(out, value.y);
}

// A material name that the node reads from a stream, found in the shader
// library; empty when none has it.
inline Core::Ref<Rend::Shader> readMaterial(const Node& node, std::istream& in)
{
    return findMaterial(node, Core::readString(in));
}

// The name of the object, or an empty string without one.
template <class T>
void writeName(std::ostream& out, const Core::Ref<T>& object)
{
    Core::writeString(out, object ? object->getName() : std::string());
}

// Whether the material puts its node among the transparent ones.
inline bool blends(const Core::Ref<Rend::Shader>& material)
{
    return material && material->isStateEnabled(Rend::StateKind::Blend);
}

}
