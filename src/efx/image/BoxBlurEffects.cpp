/*
 * Blurs a texture by repeated two-sample averaging, and copies rectangles of the frame buffer into
 * internal textures. The blur draws each pass into an area at the viewport origin and copies it
 * back into the destination, which the next pass then reads, so draw, unbind and copy must follow
 * one another in that order. The sample offset doubles from one pair of passes to the next, which
 * widens the blur quickly with few passes. Both effects resolve their texture names in init and
 * draw nothing while a handle is missing or the destination is not an internal texture.
 */
#include "efx/image/BoxBlurEffects.h"

#include "efx/image/EffectVariables.h"
#include "efx/image/FeedbackPass.h"
#include "efx/image/ScreenPass.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace EFX {

namespace {

// 2^14: a larger radius would only repeat passes that change nothing more.
constexpr int kMaxExponent = 14;

// Either combine extension will do, because the ARB and EXT names stand for the same enum values.
// ARB_multitexture is required on its own account, since drawAveragingQuad calls
// glMultiTexCoord2fARB.
bool canAverage(const Rend::Renderer& renderer)
{
    return renderer.getTextureUnitCount() >= 2 && GLEW_ARB_multitexture &&
           (GLEW_ARB_texture_env_combine || GLEW_EXT_texture_env_combine);
}

// The texture on units 0 and 1; the output is the mean of the primary
// colour times the unit 0 sample and the unit 1 sample. The alpha
// combiners keep their settings.
void setupAveraging(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture)
{
    // The glTexParameteri and glTexEnvi calls act on the active unit, so each block has to start
    // with its bind and relies on that unit staying active.
    renderer.bindTexture(0, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);

    renderer.bindTexture(1, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // GL_INTERPOLATE gives source0 * source2 + source1 * (1 - source2). With 0.5 as source2, a
    // previous colour of 0.8 and a sample of 0.4 give 0.6.
    const GLfloat half[] = {0.5f, 0.5f, 0.5f, 0.5f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
}

void endAveraging(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture)
{
    renderer.unbindTexture(1, texture);
    renderer.unbindTexture(0, texture);
}

// The second sample runs from d to 1 - d: its offset shrinks from +d at
// one edge to -d at the other.
void drawAveragingQuad(float w, float h, float du, float dv)
{
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& c : corners) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[0], c[1]);
        // For w = 256 and i = 1, du is 1/512, so the coordinate runs from 1/512 to 511/512 and
        // meets the unit 0 coordinate at 0.5. At i = w, du is 0.5 and the whole second sample
        // comes from the middle. An offset of 0 leaves both units with the same coordinate on that
        // axis.
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, du + c[0] * (1.0f - 2.0f * du), dv + c[1] * (1.0f - 2.0f * dv));
        glVertex2f(c[0] * w, c[1] * h);
    }
    glEnd();
}

// NaN as 0, then the product limited to the i32 range before it is truncated.
std::int64_t truncated(float v)
{
    // This test has to come first: std::clamp would pass a NaN through, and converting it to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    const float low = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    // The largest float below 2^31.
    const float high = 2147483520.0f;
    // The cast rounds towards zero, so 2.7 gives 2 and -2.7 gives -2.
    return static_cast<std::int64_t>(std::clamp(v, low, high));
}

// Saturates instead of wrapping, as the 64-bit sums of the callers can leave the int range.
int toInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}

// Takes the floor of log2(x), computed as a quotient of base 10 logarithms: 10 gives about 3.32,
// so e is 3 and the result 8. The rounding to float is part of the result; an exact integer method
// would change what 32 and 128 return.
std::int32_t largestPowerOfTwo(float x)
{
    // Below 1 the exponent would be negative, and a shift by it undefined. The 0 returned here
    // makes the blur loop run no pass.
    if (std::isnan(x) || x < 1.0f)
        return 0;
    static const float s_log2 = static_cast<float>(std::log10(2.0));
    const float q = static_cast<float>(std::log10(static_cast<double>(x))) / s_log2;
    const float e = std::floor(q);
    // Compared as floats before the cast, so an infinite x ends here as well and the shift count
    // stays within 0 to 13.
    if (e >= static_cast<float>(kMaxExponent))
        return std::int32_t(1) << kMaxExponent;
    return std::int32_t(1) << static_cast<int>(e);
}

// "Radius" carries no flags and is evaluated on every draw, while the two names are resolved only
// in init and ask for a new one when they change.
BoxBlurEffect::BoxBlurEffect()
{
    declareInteger(*this, "Radius", "blur radius (in pixels)", 8);
    declareString(*this, "Source", "texture", VariableFlag::kResourceName);
    declareString(*this, "Destination", "internal texture", VariableFlag::kResourceName);
}

void BoxBlurEffect::init()
{
    m_source = findTextureNamedBy(*this, "Source");
    m_destination = findTextureNamedBy(*this, "Destination");
}

void BoxBlurEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_source || !m_destination)
        return;
    const std::int32_t passes = largestPowerOfTwo(static_cast<float>(evaluateInteger(*this, "Radius", t)));
    Rend::InternalTexture* destination = asInternalTexture(m_destination);
    // Checked before the FeedbackArea exists, so these early returns leave the GL state untouched.
    if (!destination || !canAverage(renderer))
        return;

    // Lives until the end of draw; its destructor restores the viewport and the matrices after the
    // last pass.
    FeedbackArea area({}, *destination);
    const float w = area.width();
    const float h = area.height();
    // A "Radius" of 10 gives passes = 8, so i takes 1, 2, 4 and 8: four pairs, eight quads. With
    // passes = 0 the destination keeps its content.
    for (std::int32_t i = 1; i <= passes; i *= 2) {
        // This is i/2 texels of the destination: i = 8 and w = 256 give 8/512, an offset of 4
        // texels at the edges.
        const float du = static_cast<float>(i) / (2.0f * w);
        const float dv = static_cast<float>(i) / (2.0f * h);
        // Only the very first pass reads the source; the later ones refine what the destination
        // already holds.
        const Core::Ref<Rend::Texture>& input = i == 1 ? m_source : m_destination;
        setupAveraging(renderer, input);
        drawAveragingQuad(w, h, du, 0.0f);
        endAveraging(renderer, input);
        // Has to happen before the vertical pass, which reads the destination and draws over the
        // same area.
        area.copyBack();

        setupAveraging(renderer, m_destination);
        drawAveragingQuad(w, h, 0.0f, dv);
        endAveraging(renderer, m_destination);
        area.copyBack();
    }
}

CopyTextureEffect::CopyTextureEffect()
{
    declareVector2(*this, "Position", "position", Math::Vector2(320.0f, 240.0f));
    declareString(*this, "Destination", "internal texture", VariableFlag::kResourceName);
}

void CopyTextureEffect::init()
{
    m_destination = findTextureNamedBy(*this, "Destination");
}

void CopyTextureEffect::draw(Rend::Renderer&, float t)
{
    Rend::InternalTexture* destination = asInternalTexture(m_destination);
    if (!destination)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float sx = static_cast<float>(viewport[2]) / 640.0f;
    const float sy = static_cast<float>(viewport[3]) / 480.0f;
    const Math::Vector2 position = evaluateVector2(*this, "Position", t);
    const std::int32_t w = destination->getWidth();
    const std::int32_t h = destination->getHeight();
    // A 1280 by 960 viewport at 0, 0 has a scale of 2 both ways. The default position and a 256 by
    // 256 destination then give left = 640 - 128 = 512 and bottom = 960 - 480 - 128 = 352. The
    // height enters only into bottom, because "Position" counts down and GL counts up.
    const std::int64_t left = std::int64_t(viewport[0]) + truncated(position.x * sx) - w / 2;
    const std::int64_t bottom = std::int64_t(viewport[1]) + viewport[3] - truncated(position.y * sy) - h / 2;
    destination->copyFramebufferRegion(0, 0, toInt(left), toInt(bottom), w, h);
}

std::vector<Need> BoxBlurEffect::needs() const
{
    return {Need::variable("Source"), Need::variable("Destination")};
}

std::vector<Need> CopyTextureEffect::needs() const
{
    return {Need::variable("Destination")};
}

}
