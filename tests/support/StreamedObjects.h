#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"

#include <sstream>
#include <string>

namespace TestSupport {

// Stream name, 0 byte and body, as the registry writes the object.
template <class T>
std::string streamed(const Core::Ref<T>& object)
{
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

// The object the registry reads from such bytes, or none.
template <class T>
Core::Ref<T> readStreamed(const std::string& bytes)
{
    std::istringstream in(bytes);
    return Core::readObject<T>(in);
}

}
