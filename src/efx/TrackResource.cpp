#include "efx/TrackResource.h"

#include "core/Property.h"
#include "core/Streamable.h"

#include <stdexcept>
#include <utility>

namespace EFX {

namespace {

constexpr Core::ResourceHeader kHeader{{'E', 'F', 'X', ' '}, 16, 0};

}

TrackResource::TrackResource()
{
    setLoadOrder(kLoadOrder);
    setName(kName);
}

TrackResource::TrackResource(Core::Ref<Track> track) : TrackResource()
{
    m_track = std::move(track);
}

void TrackResource::read(std::istream& in)
{
    Core::Resource::read(in);
    setName(kName);
    // Nothing of an earlier read may pass for this one's.
    m_track.reset();
    m_header.read(in, "unable to read effect resource");
    m_header.expect(kHeader, "unable to read effect resource", "unsupported effect resource version",
                    "unsupporte effect resource flags");

    m_track = Core::readObject<Track>(in);
    m_track->initTree();
}

void TrackResource::write(std::ostream& out) const
{
    // A track resource without a track could not be read back.
    if (!m_track)
        throw std::runtime_error("unable to write effect resource without a track");
    // The resource part, under the one name a track resource has whatever
    // setName was given, as reading gives it.
    writeRecord(out, kName);
    m_header = kHeader;
    m_header.write(out);
    Core::writeObject(out, m_track);
}

}
