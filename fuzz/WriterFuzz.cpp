// Reads the input as a show description with the writer's classes, every
// file it names served from memory. A package that builds must write whole,
// and its track must read back and write the same bytes again.
#include "core/Package.h"
#include "efx/TrackResource.h"
#include "writer/Builder.h"
#include "writer/Classes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Every file holds its own name, except those named "missing...".
class MemoryFiles : public Writer::FileSource {
public:
    bool load(const std::string& path, std::string& bytes, std::string& problem) const override
    {
        if (path.rfind("missing", 0) == 0) {
            problem = "missing file";
            return false;
        }
        bytes = path;
        return true;
    }
};

std::string written(const Core::Streamable& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        Writer::registerClasses();
        return true;
    }();
    (void)registered;

    Writer::Diagnostics diagnostics;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Core::Ref<Core::QBCFormat> package = Writer::buildPackage(text, MemoryFiles(), diagnostics);
    if (!package)
        return 0;
    std::ostringstream sink;
    package->write(sink);

    const auto* track = dynamic_cast<const EFX::TrackResource*>(package->find("track.efx").get());
    if (!track)
        return 0;
    const std::string first = written(*track);
    Core::Ref<EFX::TrackResource> again(new EFX::TrackResource);
    std::istringstream in(first);
    again->read(in);
    if (written(*again) != first)
        std::abort();
    return 0;
}
