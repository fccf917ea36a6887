// Reads the input as a sequence of streamed render states, texture
// environments and shaders, with no renderer and no GL. Every object that
// reads must write bytes that read back into an object writing the same bytes.
#include "core/CreatorRegistry.h"
#include "rend/Classes.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "rend/TextureEnv.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

void setUp()
{
    static const bool s_done = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Rend::registerClasses();
        return true;
    }();
    (void)s_done;
}

std::string written(const Core::Ref<Core::Streamable>& object)
{
    std::ostringstream out;
    Core::CreatorRegistry::instance().writeObject(out, object);
    return out.str();
}

bool isRenderObject(const Core::Streamable* object)
{
    return dynamic_cast<const Rend::State*>(object) || dynamic_cast<const Rend::TextureEnv*>(object)
        || dynamic_cast<const Rend::Shader*>(object);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    while (in.peek() != std::char_traits<char>::eof()) {
        Core::Ref<Core::Streamable> object;
        try {
            object = registry.readObject(in);
        } catch (const std::runtime_error&) {
            return 0;
        }
        if (!object || !isRenderObject(object.get()))
            return 0;
        const std::string first = written(object);
        std::istringstream again(first);
        const Core::Ref<Core::Streamable> copy = registry.readObject(again);
        if (!copy || written(copy) != first || again.peek() != std::char_traits<char>::eof())
            std::abort();
    }
    return 0;
}
