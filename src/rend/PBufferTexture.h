#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "rend/PBuffer.h"
#include "rend/Texture.h"

#include <string>

namespace Rend {

// The colour buffer of a render target as a texture, so that what an effect
// drew into the target can be drawn. The target owns the GL objects; binding
// loads the same t-flip as an internal texture. Body after the filter: the
// target's name, width, height and mipmap byte; without a target "", 0, 0, 0.
class PBufferTexture : public Texture {
public:
    PBufferTexture();

    // Creates its target through the renderer when the name is not empty and
    // a renderer exists; errors of the target's creation pass out.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    bool matchesName(const std::string& name) const override;
    bool hasBottomRowFirst() const override { return true; }
    void bind() override;
    void unbind() override;
    void create() override {}
    void destroy() override {}
    std::string getName() const override;

    // The target's textures, which the target charges.
    std::uint64_t chargedBytes() const override { return m_renderTarget ? m_renderTarget->chargedBytes() : 0; }

    virtual void setRenderTarget(const Core::Ref<PBuffer>& target) { m_renderTarget = target; }
    const Core::Ref<PBuffer>& getRenderTarget() const { return m_renderTarget; }

private:
    Core::Ref<PBuffer> m_renderTarget;
};

using PBufferTextureCreator = Core::TypedCreator<PBufferTexture>;

}
