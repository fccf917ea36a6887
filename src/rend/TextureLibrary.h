#pragma once

#include "core/Ref.h"
#include "rend/Texture.h"

#include <istream>
#include <ostream>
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
    // The library when it exists, else null; never creates one.
    static TextureLibrary* existingInstance();
    // Start-up hook: tightly packed pixel rows for uploads (each upload sets
    // it again). Needs the context.
    void init();

    // Appends even when the same texture is already listed.
    void add(const Core::Ref<Texture>& texture);
    // Removes the first entry holding the same object.
    void remove(const Core::Ref<Texture>& texture);
    bool contains(const Core::Ref<Texture>& texture) const;
    // The first texture that answers to the name; empty when none does or
    // the name is empty.
    Core::Ref<Texture> find(const std::string& name) const;

    // Empties the list, then a u32 count and that many streamed textures; the
    // read ends at the first failed one (an object of another class throws,
    // keeping those read before). Image textures without their image and
    // depth textures are dropped: depth textures come in through add, from
    // the render targets that own them.
    void read(std::istream& in);
    void write(std::ostream& out) const;

    const std::vector<Core::Ref<Texture>>& getTextures() const { return m_textures; }

private:
    TextureLibrary() = default;

    std::vector<Core::Ref<Texture>> m_textures;
};

}
