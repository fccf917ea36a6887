#include "rend/TextureLibrary.h"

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
    s_instance.reset();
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

}
