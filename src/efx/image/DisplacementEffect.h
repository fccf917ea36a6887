#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <vector>

namespace EFX {

// "Texture" over the whole viewport through "displacement.glsl", which
// shifts its samples by the "Displacement Map"; "Width" and "Height" set
// the units of the quad and the texel size, never the area covered.
class DisplacementEffect : public Effect {
public:
    DisplacementEffect();

    void init() override;
    // Drops the program only.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_displacementMap;
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::GLSLProgram> m_program;
};

using DisplacementEffectCreator = Core::TypedCreator<DisplacementEffect>;

}
