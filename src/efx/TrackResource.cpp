#include "efx/TrackResource.h"

#include "core/Property.h"
#include "core/Streamable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace EFX {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'E', 'F', 'X', ' '};
constexpr std::uint8_t kVersion = 16;
constexpr std::uint8_t kFlags = 0;
constexpr std::size_t kHeaderSize = 6;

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
    m_magic = {};
    m_version = 0;
    m_flags = 0;
    m_track.reset();

    std::array<char, kHeaderSize> header{};
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    if (in.gcount() != static_cast<std::streamsize>(header.size()))
        throw std::runtime_error("unable to read effect resource");
    std::transform(header.begin(), header.begin() + 4, m_magic.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    m_version = static_cast<std::uint8_t>(header[4]);
    m_flags = static_cast<std::uint8_t>(header[5]);
    if (m_magic != kMagic)
        throw std::runtime_error("unable to read effect resource");
    if (m_version != kVersion)
        throw std::runtime_error("unsupported effect resource version");
    if (m_flags != kFlags)
        throw std::runtime_error("unsupporte effect resource flags");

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
    Core::PropertyList::write(out);
    Core::writeString(out, kName);
    Core::writeU32(out, getSize());
    if (getSize())
        out.write(reinterpret_cast<const char*>(getData()), getSize());

    m_magic = kMagic;
    m_version = kVersion;
    m_flags = kFlags;
    for (std::uint8_t byte : m_magic)
        Core::writeU8(out, byte);
    Core::writeU8(out, m_version);
    Core::writeU8(out, m_flags);
    Core::writeObject(out, m_track);
}

}
