#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <vector>

namespace EFX {

// The program named by "Filter" over a rectangle of the 640 by 480 space
// that shows "Texture", told the texel size of "Width" by "Height". The
// program is looked up only when the GLSL extensions are present.
class FilterEffect : public Effect {
public:
    FilterEffect();

    void init() override;
    // Drops the program; the texture stays until the next init.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::GLSLProgram> m_program;
};

// The program named by "Blender" over the whole screen with "Base" on the
// sampler "Texture0" and "Decal" on "Texture1".
class BlendEffect : public Effect {
public:
    BlendEffect();

    void init() override;
    // Drops the program and both textures.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_base;
    Core::Ref<Rend::Texture> m_decal;
    Core::Ref<Rend::GLSLProgram> m_program;
};

using FilterEffectCreator = Core::TypedCreator<FilterEffect>;
using BlendEffectCreator = Core::TypedCreator<BlendEffect>;

}
