// Reads the input as a track resource body and as a resource package, with
// every class registered so far. A track that loads is initialised a second
// time and updated at a few times, as the player does (no GL), and must write
// back the same bytes after a second read.
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "efx/Classes.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "img/ImageManager.h"
#include "math/Classes.h"
#include "sg/Classes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

void registerClasses()
{
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance();
        return true;
    }();
    (void)registered;
}

void play(EFX::Track& track)
{
    track.initTree();
    const EFX::TimeRange range = track.getTimeRange();
    const float middle = 0.5f * (range.getStart() + range.getEnd());
    for (float t : {0.0f, range.getStart(), range.getEnd(), middle, -1.0f, 1e30f,
                    std::numeric_limits<float>::quiet_NaN()})
        track.update(t);
}

template <class T>
std::string written(const T& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

void checkResource(const std::string& input)
{
    Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
    std::istringstream in(input);
    try {
        resource->read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    play(*resource->getTrack());
    const std::string first = written(*resource);
    Core::Ref<EFX::TrackResource> again(new EFX::TrackResource);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
}

void checkPackage(const std::string& input)
{
    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    std::istringstream in(input);
    try {
        package->read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    if (auto* resource = dynamic_cast<EFX::TrackResource*>(package->find("track.efx").get()))
        play(*resource->getTrack());
    // What was read can always be written: an exception here is a fault.
    const std::string first = written(*package);
    Core::Ref<Core::QBCFormat> again(new Core::QBCFormat);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    registerClasses();
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkResource(input);
    checkPackage(input);
    return 0;
}
