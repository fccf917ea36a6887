/*
 * Shows a texture through a GLSL program on a screen quad. The base class does all the work, and
 * the derived constructors only choose the program and an optional float parameter. Variables are
 * declared at construction, handles resolved in init, and values evaluated in each draw, which
 * hands them to drawScreenPass. After release the missing program makes draw return at once until
 * init runs again.
 */
#include "efx/image/ColorFilterEffects.h"

#include "efx/image/EffectVariables.h"
#include "efx/image/ScreenPass.h"

namespace EFX {

// Keeps both pointers without copying the text, so they must outlive the effect; the derived
// classes pass string literals.
ColorFilterEffect::ColorFilterEffect(const char* programName, const char* parameter)
    : m_programName(programName), m_parameter(parameter)
{
    showDrawMode(*this);
    declareString(*this, "Texture", "texture", VariableFlag::kResourceName);
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
}

// Only for kinds with a parameter name: a null m_parameter cannot become the std::string that
// declareFloat takes.
void ColorFilterEffect::declareParameter(const char* description, float value)
{
    declareFloat(*this, m_parameter, description, value);
}

void ColorFilterEffect::init()
{
    m_texture = findTextureNamedBy(*this, "Texture");
    m_program = findGLSLProgram(neededProgram());
    initDrawMode();
}

std::vector<Need> ColorFilterEffect::needs() const
{
    return {Need::program(m_programName), Need::variable("Texture")};
}

void ColorFilterEffect::release()
{
    m_program.reset();
}

void ColorFilterEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || !m_program)
        return;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const float parameter = m_parameter ? evaluateFloat(*this, m_parameter, t) : 0.0f;

    ScreenPass pass;
    pass.drawMode = getDrawMode();
    pass.program = m_program;
    pass.programColour = colour;
    // Captures locals by reference, so the callback must not be run after draw has returned.
    pass.uniforms = [&](Rend::GLSLProgram& program) {
        if (m_parameter)
            program.setUniform1f(m_parameter, parameter);
    };
    pass.textures.push_back({m_texture, ScreenTexture::Binding::ProgramUnit, "Texture", 0,
                             TextureSetup::kModulate, nullptr});
    drawScreenPass(renderer, pass);
}

TonemappingEffect::TonemappingEffect() : ColorFilterEffect("tonemapping.glsl", nullptr)
{
}

PixelateEffect::PixelateEffect() : ColorFilterEffect("pixelate.glsl", "PixelateSize")
{
    declareParameter("pixelate size (1..256)", 32.0f);
}

PosterizeEffect::PosterizeEffect() : ColorFilterEffect("posterize.glsl", "PosterizeLevel")
{
    declareParameter("posterize leve", 16.0f);
}

}
