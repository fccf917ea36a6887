// Reads the input as a scene resource body with every class registered so
// far, no GL context. The scenes that load are updated at a few times, as
// the scene effect does, then the resource is written, read back and
// written again: the same bytes.
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "math/Classes.h"
#include "sg/Classes.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void registerClasses()
{
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        return true;
    }();
    (void)registered;
}

std::string written(const SG::SceneResource& resource)
{
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    registerClasses();
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    Core::Ref<SG::SceneResource> resource(new SG::SceneResource);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        resource->read(in);
    } catch (const std::runtime_error&) {
        library.clear();
        return 0;
    }
    // Held here: a scene's update must not depend on the library's list.
    const std::vector<Core::Ref<SG::Scene>> scenes = library.getScenes();
    for (const Core::Ref<SG::Scene>& scene : scenes)
        for (float t : {0.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
            scene->update(t);
            scene->pickCamera(t);
        }

    // What was read can always be written and read back: an exception here
    // is a fault.
    const std::string first = written(*resource);
    Core::Ref<SG::SceneResource> again(new SG::SceneResource);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
    library.clear();
    return 0;
}
