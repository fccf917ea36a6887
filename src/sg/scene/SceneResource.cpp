#include "sg/scene/SceneResource.h"

#include "core/Streamable.h"
#include "sg/scene/SceneLibrary.h"

#include <algorithm>
#include <stdexcept>

namespace SG {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'S', 'C', 'E', 'N'};
constexpr std::uint8_t kVersion = 16;
constexpr std::uint8_t kFlags = 0;
constexpr std::size_t kHeaderSize = 6;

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
    m_magic = {};
    m_version = 0;
    m_flags = 0;
    std::array<char, kHeaderSize> header{};
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    if (in.gcount() != static_cast<std::streamsize>(header.size()))
        throw std::runtime_error("unable to read scene resource");
    std::transform(header.begin(), header.begin() + 4, m_magic.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    m_version = static_cast<std::uint8_t>(header[4]);
    m_flags = static_cast<std::uint8_t>(header[5]);
    if (m_magic != kMagic)
        throw std::runtime_error("unable to read scene resource");
    if (m_version != kVersion)
        throw std::runtime_error("unsupported scene resource version");
    if (m_flags != kFlags)
        throw std::runtime_error("unsupported scene resource flags");
    SceneLibrary::instance().read(in);
    // A count cut short reads as fewer scenes than were stored.
    if (!in)
        throw std::runtime_error("unable to read scene resource");
}

// The resource part under the one name a scene resource has, as reading
// gives it; write is const, so the name is written rather than set.
void SceneResource::write(std::ostream& out) const
{
    Core::PropertyList::write(out);
    Core::writeString(out, kName);
    Core::writeU32(out, getSize());
    if (getSize())
        out.write(reinterpret_cast<const char*>(getData()), getSize());
    writeContents(out);
}

void SceneResource::writeContents(std::ostream& out) const
{
    m_magic = kMagic;
    m_version = kVersion;
    m_flags = kFlags;
    for (std::uint8_t byte : m_magic)
        Core::writeU8(out, byte);
    Core::writeU8(out, m_version);
    Core::writeU8(out, m_flags);
    SceneLibrary::instance().write(out);
}

}
