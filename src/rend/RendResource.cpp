#include "rend/RendResource.h"

#include "rend/PBufferTexture.h"
#include "rend/Renderer.h"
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
    // What is read goes with this resource, also when a later part fails.
    m_textures.clear();
    TextureLibrary& textures = *TextureLibrary::instance();
    ShaderLibrary& shaders = *ShaderLibrary::instance();
    try {
        textures.read(in);
        shaders.read(in);
    } catch (...) {
        keepUntilReleased(textures.getTextures(), shaders.getShaders());
        throw;
    }
    keepUntilReleased(textures.getTextures(), shaders.getShaders());
}

void RendResource::keepUntilReleased(const std::vector<Core::Ref<Texture>>& textures,
                                     const std::vector<Core::Ref<Shader>>& shaders)
{
    m_textures = textures;
    whenReleased([textures, shaders] {
        if (ShaderLibrary* library = ShaderLibrary::existingInstance())
            for (const Core::Ref<Shader>& shader : shaders)
                library->remove(shader);
        TextureLibrary* library = TextureLibrary::existingInstance();
        for (const Core::Ref<Texture>& texture : textures) {
            // Its depth texture leaves the library as the target goes.
            if (const auto* target = dynamic_cast<const PBufferTexture*>(texture.get()))
                if (target->getRenderTarget()) {
                    if (Renderer::instance)
                        Renderer::instance->removeRenderTarget(target->getRenderTarget());
                    else
                        target->getRenderTarget()->destroy();
                }
            if (library)
                library->remove(texture);
        }
    });
}

std::uint64_t RendResource::chargedBytes() const
{
    std::uint64_t bytes = 0;
    for (const Core::Ref<Texture>& texture : m_textures)
        if (texture)
            bytes += texture->chargedBytes();
    return bytes;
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
