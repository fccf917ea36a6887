#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "rend/Shader.h"
#include "rend/Texture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Rend {

// The render configuration "renderer.rend": after the resource part a header
// ("REND", version 16, flags 0), then the whole texture library and the whole
// shader library, so reading it defines every texture and material of the
// show, which stay in the libraries while the resource lasts (its render
// targets are destroyed when it goes); writing writes the process's two
// libraries. Load order 100: after the images, fonts and programs it names,
// before the meshes and scenes that use its materials.
class RendResource : public Core::Resource {
public:
    static constexpr std::int32_t kLoadOrder = 100;
    static constexpr std::uint8_t kVersion = 16;

    RendResource();

    // The header is checked before either library is touched: "unable to
    // read rend resource" (magic), "unsupported rend resource version",
    // "unsupported rend resource flags". Render-target textures need the
    // renderer to make their targets; errors of the objects read pass out.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // What the textures it read hold: image textures' storage, internal
    // textures, render targets' colour and depth.
    std::uint64_t chargedBytes() const override;

    // What was last read or written; zero after construction.
    const std::array<std::uint8_t, 4>& getMagic() const { return m_magic; }
    std::uint8_t getVersion() const { return m_version; }
    std::uint8_t getFlags() const { return m_flags; }

private:
    // The libraries' entries read, taken out of them again when the
    // resource goes.
    void keepUntilReleased(const std::vector<Core::Ref<Texture>>& textures,
                           const std::vector<Core::Ref<Shader>>& shaders);

    // Writing sets them, as the stored form says, on a const object.
    mutable std::array<std::uint8_t, 4> m_magic{};
    mutable std::uint8_t m_version = 0;
    mutable std::uint8_t m_flags = 0;
    std::vector<Core::Ref<Texture>> m_textures;
};

using RendResourceCreator = Core::TypedCreator<RendResource>;

}
