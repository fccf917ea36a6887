#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "efx/Track.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace EFX {

// The package resource "track.efx": a version header and one track, which
// reading builds and initialises.
class TrackResource : public Core::Resource {
public:
    static constexpr const char* kName = "track.efx";
    // Stored after every other resource kind.
    static constexpr std::int32_t kLoadOrder = 100000;

    TrackResource();
    explicit TrackResource(Core::Ref<Track> track);

    // Empty until read or set.
    Core::Ref<Track> getTrack() const { return m_track; }
    void setTrack(Core::Ref<Track> track) { m_track = std::move(track); }

    // Throws "unable to read effect resource" for a wrong or cut magic,
    // version or flags bytes, "unsupported effect resource version",
    // "unsupporte effect resource flags", or the typed read's message; the
    // track is held and initialised only when all of it was read.
    void read(std::istream& in) override;
    // Throws before writing anything when no track is held.
    void write(std::ostream& out) const override;

private:
    // As last read or written; zero while a read has not got them all.
    mutable Core::ResourceHeader m_header;
    Core::Ref<Track> m_track;
};

using TrackResourceCreator = Core::TypedCreator<TrackResource>;

}
