#include "rend/RendResource.h"

#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"

#include <stdexcept>

namespace Rend {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'R', 'E', 'N', 'D'};

}

RendResource::RendResource()
{
    setLoadOrder(kLoadOrder);
    setName("renderer.rend");
}

void RendResource::read(std::istream& in)
{
    Core::Resource::read(in);
    // A cut header reads as zeros: it fails the test of what did not arrive.
    std::array<std::uint8_t, 4> magic{};
    std::uint8_t version = 0, flags = 0;
    for (std::uint8_t& byte : magic)
        Core::readU8(in, byte);
    Core::readU8(in, version);
    Core::readU8(in, flags);
    m_magic = magic;
    m_version = version;
    m_flags = flags;
    if (magic != kMagic)
        throw std::runtime_error("unable to read rend resource");
    if (version != kVersion)
        throw std::runtime_error("unsupported rend resource version");
    if (flags != 0)
        throw std::runtime_error("unsupported rend resource flags");
    // Textures first: the texture states of the shaders find theirs by name.
    TextureLibrary::instance()->read(in);
    ShaderLibrary::instance()->read(in);
}

void RendResource::write(std::ostream& out) const
{
    Core::Resource::write(out);
    m_magic = kMagic;
    m_version = kVersion;
    m_flags = 0;
    for (std::uint8_t byte : m_magic)
        Core::writeU8(out, byte);
    Core::writeU8(out, m_version);
    Core::writeU8(out, m_flags);
    TextureLibrary::instance()->write(out);
    ShaderLibrary::instance()->write(out);
}

}
