#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/Texture.h"

#include <string>
#include <vector>

namespace EFX {

// "dof.glsl" over the whole screen with the sharp picture "Base", its
// "Depth" and the "Blurred" copy, always in the opaque drawing mode. The
// program is looked up on every draw.
class DepthOfFieldEffect : public Effect {
public:
    DepthOfFieldEffect();

    void init() override;
    // Drops the three textures.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_base;
    Core::Ref<Rend::Texture> m_depth;
    Core::Ref<Rend::Texture> m_blurred;
    // The program's name, read from the needs at init.
    std::string m_program;
};

// "ssao.glsl" with "Base" and "Depth", as the depth of field draws.
class SSAOEffect : public Effect {
public:
    SSAOEffect();

    void init() override;
    // Drops both textures.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_base;
    Core::Ref<Rend::Texture> m_depth;
    std::string m_program;
};

using DepthOfFieldEffectCreator = Core::TypedCreator<DepthOfFieldEffect>;
using SSAOEffectCreator = Core::TypedCreator<SSAOEffect>;

}
