#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <string>
#include <vector>

namespace EFX {

// A GLSL program of the package over a full-screen quad that shows
// "Texture", tinted by the "Color" uniform. The three kinds differ in the
// program and in one float parameter.
class ColorFilterEffect : public Effect {
public:
    // Looks up "Texture", the program and the draw mode.
    void init() override;
    // Drops the program; the texture stays until the next init.
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    // The kind's program and "Texture".
    std::vector<Need> needs() const override;

protected:
    // parameter is the name of the float variable and of its uniform, null
    // for none.
    ColorFilterEffect(const char* programName, const char* parameter);
    void declareParameter(const char* description, float value);

private:
    const char* m_programName;
    const char* m_parameter;
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::GLSLProgram> m_program;
};

// "tonemapping.glsl".
class TonemappingEffect : public ColorFilterEffect {
public:
    TonemappingEffect();
};

// "pixelate.glsl" with "PixelateSize", 32, passed on unchecked.
class PixelateEffect : public ColorFilterEffect {
public:
    PixelateEffect();
};

// "posterize.glsl" with "PosterizeLevel", 16.
class PosterizeEffect : public ColorFilterEffect {
public:
    PosterizeEffect();
};

using TonemappingEffectCreator = Core::TypedCreator<TonemappingEffect>;
using PixelateEffectCreator = Core::TypedCreator<PixelateEffect>;
using PosterizeEffectCreator = Core::TypedCreator<PosterizeEffect>;

}
