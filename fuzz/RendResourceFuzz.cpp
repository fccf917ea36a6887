// Reads the input as the body of a render configuration "renderer.rend",
// with the Core and Rend classes registered and no renderer or GL: image
// textures find no image, depth textures wait for a first bind and
// render-target textures make no target. A configuration that reads must
// write bytes that read again and write the same bytes.
#include "core/CreatorRegistry.h"
#include "img/ImageManager.h"
#include "rend/Classes.h"
#include "rend/RendResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"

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

// Nothing of one input reaches the next.
void clearLibraries()
{
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
}

std::string written(const Rend::RendResource& resource)
{
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

bool readsFrom(const std::string& bytes, Rend::RendResource& resource)
{
    std::istringstream in(bytes);
    try {
        resource.read(in);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    Core::Ref<Rend::RendResource> resource(new Rend::RendResource);
    if (!readsFrom(std::string(reinterpret_cast<const char*>(data), size), *resource)) {
        clearLibraries();
        return 0;
    }
    const std::string first = written(*resource);
    // Gone before the bytes are read again, as a package goes before the
    // next: what it holds is charged to the memory total.
    resource.reset();
    clearLibraries();
    const Core::Ref<Rend::RendResource> again(new Rend::RendResource);
    if (!readsFrom(first, *again) || written(*again) != first)
        std::abort();
    clearLibraries();
    return 0;
}
