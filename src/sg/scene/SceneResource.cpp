#include "sg/scene/SceneResource.h"

#include "core/Streamable.h"
#include "sg/scene/SceneLibrary.h"

#include <stdexcept>

namespace SG {

namespace {

constexpr Core::ResourceHeader kHeader{{'S', 'C', 'E', 'N'}, 16, 0};

}

SceneResource::SceneResource()
{
    setLoadOrder(kLoadOrder);
    setName(kName);
}

void SceneResource::read(std::istream& in)
{
    Core::Resource::read(in);
    setName(kName);
    readContents(in);
}

void SceneResource::readContents(std::istream& in)
{
    m_header.read(in, "unable to read scene resource");
    m_header.expect(kHeader, "unable to read scene resource", "unsupported scene resource version",
                    "unsupported scene resource flags");
    SceneLibrary& library = SceneLibrary::instance();
    // The scenes read, also when a later one fails, leave the library when
    // the resource goes.
    const auto keep = [this, &library] {
        whenReleased([scenes = library.getScenes()] {
            for (const Core::Ref<Scene>& scene : scenes)
                SceneLibrary::instance().remove(scene);
        });
    };
    try {
        library.read(in);
    } catch (...) {
        keep();
        throw;
    }
    keep();
    // A count cut short reads as fewer scenes than were stored.
    if (!in)
        throw std::runtime_error("unable to read scene resource");
}

// The resource part under the one name a scene resource has, as reading
// gives it; write is const, so the name is written rather than set.
void SceneResource::write(std::ostream& out) const
{
    writeRecord(out, kName);
    writeContents(out);
}

void SceneResource::writeContents(std::ostream& out) const
{
    m_header = kHeader;
    m_header.write(out);
    SceneLibrary::instance().write(out);
}

}
