#pragma once

#include "core/Ref.h"
#include "rend/Texture.h"

#include <string>
#include <vector>

namespace Rend {

// The process-wide list of textures, searched by name in insertion order.
class TextureLibrary {
public:
    // Created on the first call.
    static TextureLibrary* instance();
    // Deletes the library with its handles; the next instance() is a new, empty one.
    static void destroy();

    // Appends even when the same texture is already listed.
    void add(const Core::Ref<Texture>& texture);
    // Removes the first entry holding the same object.
    void remove(const Core::Ref<Texture>& texture);
    bool contains(const Core::Ref<Texture>& texture) const;
    // The first texture that answers to the name; empty when none does or
    // the name is empty.
    Core::Ref<Texture> find(const std::string& name) const;

    const std::vector<Core::Ref<Texture>>& getTextures() const { return m_textures; }

private:
    TextureLibrary() = default;

    std::vector<Core::Ref<Texture>> m_textures;
};

}
