/*
 * Blurs a source texture into an internal texture by repeated pairs of horizontal and vertical
 * shader passes. draw() opens a FeedbackArea on the destination, puts the program in use, sets its
 * uniforms and calls runPasses. Each pass draws a quad over the area and copies the result into
 * the destination, which is the input of the next pass. The passes therefore depend strictly on
 * their order, and the area has to outlive them all.
 */
#include "efx/image/GLSLBlurEffects.h"

#include "efx/image/EffectVariables.h"
#include "efx/image/FeedbackPass.h"
#include "efx/image/ScreenPass.h"
#include "rend/Renderer.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace EFX {

namespace {

void declareSourceAndDestination(Core::VariableMap& map)
{
    declareString(map, "Source", "texture", VariableFlag::kResourceName);
    declareString(map, "Destination", "internal texture", VariableFlag::kResourceName);
}

std::vector<Need> blurNeeds(const char* program)
{
    return {Need::program(program), Need::variable("Source"), Need::variable("Destination")};
}

// y runs down, so each pass turns its input upside down and a pair leaves
// it as it was (before the t-flip of internal textures).
FeedbackStyle style(bool saveEnables)
{
    FeedbackStyle s;
    s.saveEnables = saveEnables;
    s.yDown = true;
    return s;
}

// One pass: the input on the sampler's unit over the destination's area,
// then copied back.
void pass(Rend::Renderer& renderer, FeedbackArea& area, int unit, const Core::Ref<Rend::Texture>& input)
{
    // Kept in a variable so that the bind and the unbind stay paired. When the unit is no texture
    // unit both are skipped, yet the quad is still drawn and copied.
    const bool bound = isTextureUnit(unit);
    if (bound)
        renderer.bindTexture(unit, input);
    // Clamping keeps samples beyond the border from wrapping round to the opposite edge.
    setTextureSetup(TextureSetup::kClampToEdge | TextureSetup::kModulate, nullptr);
    // One unit is one destination pixel here, so the far corner is simply the destination's size,
    // such as (512, 256).
    ScreenQuad quad;
    quad.x1 = area.width();
    quad.y1 = area.height();
    drawQuad(quad);
    if (bound)
        renderer.unbindTexture(unit, input);
    // The copy has to follow the draw and precede the next pass, which reads the destination.
    area.copyBack();
}

// Iterations pairs of passes; before each vertical pass, betweenPasses with
// the iteration.
void runPasses(Rend::Renderer& renderer, FeedbackArea& area, Rend::GLSLProgram& program,
               const Core::Ref<Rend::Texture>& source, const Core::Ref<Rend::Texture>& destination,
               std::int32_t iterations, const std::function<void(std::int32_t)>& betweenPasses)
{
    const int unit = program.getSamplerUnit("Texture0");
    const float w = area.width();
    const float h = area.height();
    // Zero or negative iterations run no pass and leave the destination as it was; 100 are cut to
    // 64 pairs, which is 128 passes.
    for (std::int32_t k = 0; k < std::min(iterations, kMaxIterationsPerFrame); ++k) {
        // One destination texel along x, so a width of 512 gives (1 / 512, 0). The step stays the
        // same for the first pass, even if the source has another size.
        program.setUniform2f("scale", 1.0f / w, 0.0f);
        // Only the very first pass reads the source. With 3 iterations it is read once and the
        // destination five times.
        pass(renderer, area, unit, k == 0 ? source : destination);
        // BlurEffect passes nullptr, and calling an empty std::function would throw.
        if (betweenPasses)
            betweenPasses(k);
        program.setUniform2f("scale", 0.0f, 1.0f / h);
        pass(renderer, area, unit, destination);
    }
}

}

BlurEffect::BlurEffect()
{
    declareSourceAndDestination(*this);
    declareFloat(*this, "Factor", "factor", 1.0f);
    declareInteger(*this, "Iterations", "iterations", 1, VariableFlag::kConstant);
}

void BlurEffect::init()
{
    m_source = findTextureNamedBy(*this, "Source");
    m_destination = findTextureNamedBy(*this, "Destination");
    m_program = findGLSLProgram(neededProgram());
}

std::vector<Need> BlurEffect::needs() const
{
    return blurNeeds("blur.glsl");
}

void BlurEffect::release()
{
    m_program.reset();
    m_source.reset();
    m_destination.reset();
}

void BlurEffect::draw(Rend::Renderer& renderer, float t)
{
    Rend::InternalTexture* destination = asInternalTexture(m_destination);
    if (!m_source || !destination || !m_program)
        return;
    const float factor = evaluateFloat(*this, "Factor", t);
    const std::int32_t iterations = evaluateInteger(*this, "Iterations", t);

    // Declared before the program is put in use, so its destructor restores the viewport after
    // unuseProgram.
    FeedbackArea area(style(true), *destination);
    renderer.useProgram(m_program);
    // OpenGL sets uniforms on the program in use, so this and the uniforms in runPasses have to
    // stay between useProgram and unuseProgram.
    m_program->setUniform1f("factor", factor);
    runPasses(renderer, area, *m_program, m_source, m_destination, iterations, nullptr);
    renderer.unuseProgram(m_program);
}

GlowEffect::GlowEffect()
{
    declareSourceAndDestination(*this);
    // With these defaults the first pass gets the same factor and colour as the later ones: 1 and
    // black.
    declareFloat(*this, "Multiply", "multiply", 1.0f);
    declareFloat(*this, "Factor", "factor", 1.0f);
    declareInteger(*this, "Iterations", "iterations", 1, VariableFlag::kConstant);
    declareVector4(*this, "Color", "color", Math::Vector4(0.0f, 0.0f, 0.0f, 0.0f), VariableFlag::kConstant);
}

void GlowEffect::init()
{
    m_source = findTextureNamedBy(*this, "Source");
    m_destination = findTextureNamedBy(*this, "Destination");
    m_program = findGLSLProgram(neededProgram());
}

std::vector<Need> GlowEffect::needs() const
{
    return blurNeeds("glow.glsl");
}

void GlowEffect::release()
{
    // The texture handles stay, but draw() stops at the empty program until init() runs again.
    m_program.reset();
}

void GlowEffect::draw(Rend::Renderer& renderer, float t)
{
    Rend::InternalTexture* destination = asInternalTexture(m_destination);
    if (!m_source || !destination || !m_program)
        return;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const float multiply = evaluateFloat(*this, "Multiply", t);
    const float factor = evaluateFloat(*this, "Factor", t);
    const std::int32_t iterations = evaluateInteger(*this, "Iterations", t);

    FeedbackArea area(style(false), *destination);
    renderer.useProgram(m_program);
    Rend::GLSLProgram& program = *m_program;
    // The first pass takes Multiply under the uniform name factor. With Multiply 2, Factor 1 and 3
    // iterations, one pass runs with 2 and the other five with 1.
    program.setUniform1f("factor", multiply);
    // The fourth component of Color is not used.
    program.setUniform3f("color", colour.x, colour.y, colour.z);
    // Only the first horizontal pass sees the multiplier and the colour.
    runPasses(renderer, area, program, m_source, m_destination, iterations, [&](std::int32_t k) {
        // Uniforms keep their values between draws, so switching once, after the first horizontal
        // pass, serves all later passes.
        if (k == 0) {
            program.setUniform1f("factor", factor);
            program.setUniform3f("color", 0.0f, 0.0f, 0.0f);
        }
    });
    renderer.unuseProgram(m_program);
}

}
