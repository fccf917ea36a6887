#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <cstdint>
#include <vector>

namespace EFX {

// The size of one texel of a texture in texture coordinates, by its kind:
// (1 / width, 1 / height) of its image, its own size or its render
// target's; (1, 1) for a kind without a known 2-D size.
Math::Vector2 texelSizeOf(const Rend::Texture& texture);

// Tiles "Noise" over the whole screen with one texel per viewport pixel,
// shifted by "Offset" texels and tinted by "Color"; fixed function.
class NoiseEffect : public Effect {
public:
    NoiseEffect();

    void init() override;
    // Drops the texture; the texel size stays.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    const Math::Vector2& getTexelSize() const { return m_texelSize; }

private:
    Math::Vector2 m_texelSize{1.0f, 1.0f};
    Core::Ref<Rend::Texture> m_noise;
};

// One of four dithering programs, chosen by "Dither", over a rectangle that
// shows "Texture", with up to two pattern textures.
class DitherEffect : public Effect {
public:
    // Selecting "Average" runs init once, so the new effect holds
    // "dither_average.glsl" when the renderer has it.
    DitherEffect();

    void init() override;
    // Drops the program and the three textures.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    // "Texture", and the program of each dither mode while it is chosen;
    // the patterns are optional.
    std::vector<Need> needs() const override;

    // 0 "Average", 1 "Ordered", 2 "Random", 3 "AWP"; a stored value outside
    // is clamped by init.
    std::int32_t getDitherMode() const { return m_ditherMode; }

private:
    std::int32_t m_ditherMode = 0;
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_pattern1;
    Core::Ref<Rend::Texture> m_pattern2;
    Core::Ref<Rend::GLSLProgram> m_program;
};

// Shows "Texture" where the alpha of "Pattern" is at most "Dissolve", with
// texture combiners and the alpha test; no drawing mode. Needs
// GL_ARB_multitexture and draws nothing without it.
class DissolveEffect : public Effect {
public:
    DissolveEffect();

    void init() override;
    void release() override {}
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_pattern;
};

using NoiseEffectCreator = Core::TypedCreator<NoiseEffect>;
using DitherEffectCreator = Core::TypedCreator<DitherEffect>;
using DissolveEffectCreator = Core::TypedCreator<DissolveEffect>;

}
