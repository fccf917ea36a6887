#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <vector>

namespace EFX {

// "blur.glsl" over "Source" in horizontal and vertical passes, each copied
// into the internal texture "Destination"; "Iterations" pairs per frame,
// at most 64.
class BlurEffect : public Effect {
public:
    BlurEffect();

    void init() override;
    // Drops the program, the source and the destination.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_source;
    Core::Ref<Rend::Texture> m_destination;
    Core::Ref<Rend::GLSLProgram> m_program;
};

// "glow.glsl" as the blur, whose first pass gets "Multiply" as its factor
// and "Color"; it leaves the renderer's default enables.
class GlowEffect : public Effect {
public:
    GlowEffect();

    void init() override;
    // Drops the program only.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_source;
    Core::Ref<Rend::Texture> m_destination;
    Core::Ref<Rend::GLSLProgram> m_program;
};

using BlurEffectCreator = Core::TypedCreator<BlurEffect>;
using GlowEffectCreator = Core::TypedCreator<GlowEffect>;

}
