/*
 * Keeps one shared list of texture handles that loading code fills and other code searches by
 * name. The library is made on first use and lives until destroy. Lookups scan the vector
 * linearly, so when two textures answer to one name the earlier entry wins. read goes through add,
 * as run-time additions do, after filtering out what cannot be used from a stream.
 */
#include "rend/TextureLibrary.h"

#include "core/CreatorRegistry.h"
#include "rend/DepthTexture.h"
#include "rend/TextureFormat.h"
#include "rend/TextureImage.h"

#include <algorithm>
#include <memory>

namespace Rend {

namespace {

std::unique_ptr<TextureLibrary> s_instance;

}

TextureLibrary* TextureLibrary::instance()
{
    if (!s_instance)
        s_instance.reset(new TextureLibrary);
    return s_instance.get();
}

void TextureLibrary::destroy()
{
    // Pointers taken earlier from instance or existingInstance dangle after this.
    s_instance.reset();
}

TextureLibrary* TextureLibrary::existingInstance()
{
    return s_instance.get();
}

void TextureLibrary::init()
{
    setTightUnpacking();
}

void TextureLibrary::add(const Core::Ref<Texture>& texture)
{
    m_textures.push_back(texture);
}

void TextureLibrary::remove(const Core::Ref<Texture>& texture)
{
    const auto it = std::find(m_textures.begin(), m_textures.end(), texture);
    if (it != m_textures.end())
        m_textures.erase(it);
}

bool TextureLibrary::contains(const Core::Ref<Texture>& texture) const
{
    return std::find(m_textures.begin(), m_textures.end(), texture) != m_textures.end();
}

Core::Ref<Texture> TextureLibrary::find(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<Texture>& texture : m_textures)
        if (texture && texture->matchesName(name))
            return texture;
    return {};
}

namespace {

// A null handle fails both casts and counts as kept, which is why find tests each entry before
// using it.
bool kept(const Texture* texture)
{
    if (dynamic_cast<const DepthTexture*>(texture))
        return false;
    if (const auto* image = dynamic_cast<const TextureImage*>(texture))
        return static_cast<bool>(image->getImage());
    return true;
}

}

void TextureLibrary::read(std::istream& in)
{
    m_textures.clear();
    const std::uint32_t count = Core::readCount(in);
    for (std::uint32_t i = 0; i < count && in; ++i) {
        const Core::Ref<Texture> texture = Core::readObject<Texture>(in);
        if (kept(texture.get()))
            add(texture);
    }
}

void TextureLibrary::write(std::ostream& out) const
{
    // Counts each entry, depth textures included; read drops those again, so a reloaded list can
    // be shorter.
    Core::writeU32(out, static_cast<std::uint32_t>(m_textures.size()));
    for (const Core::Ref<Texture>& texture : m_textures)
        Core::writeObject(out, texture);
}

}
