/*
 * Blurs one texture into another by drawing it as a quad that is larger in each pass and copying
 * every result back as the next pass's input. Both effects look their textures up in init, read
 * their numbers at the current time in draw, and share one pass loop. The names "Source" and
 * "Destination" tie the declarations, init and needs together, so they must change together.
 */
#include "efx/image/RadialBlurEffects.h"

#include "efx/image/BoxBlurEffects.h"
#include "efx/image/EffectVariables.h"
#include "efx/image/FeedbackPass.h"
#include "efx/image/ScreenPass.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <cstdint>

namespace EFX {

namespace {

void declareSourceAndDestination(Core::VariableMap& map)
{
    declareString(map, "Source", "texture", VariableFlag::kResourceName);
    declareString(map, "Destination", "internal texture", VariableFlag::kResourceName);
}

// The passes of both blurs; the spiral's zoom centres on "Center" and
// turns, the radial's on the destination's centre.
void drawZoomPasses(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& source,
                    const Core::Ref<Rend::Texture>& destinationHandle, Rend::InternalTexture& destination,
                    std::int32_t passes, const Math::Vector2& center, const Math::Vector2& origin, float twist,
                    bool spiral)
{
    FeedbackStyle style;
    style.whiteColour = false;
    style.yDown = true;
    FeedbackArea area(style, destination);
    const float w = area.width();
    const float h = area.height();
    const float k = 2.0f * static_cast<float>(passes) / w;
    // The shift comes to 2 x i x (origin - center) pixels across, with the sign reversed for the
    // spiral. With w 640, passes 8, Center 0.5 and Origin 0.49, k is 0.025 and the last radial
    // pass has cx at (0.5 - 0.00025) x 640 = 319.84.
    const Math::Vector2 d = (spiral ? center - origin : origin - center) * k;
    const Math::Vector2 around = spiral ? center : Math::Vector2(0.5f, 0.5f);
    // Passes of 8 give i = 1, 2, 4, 8. Below 1 the loop does not run, so the division by passes is
    // not reached.
    for (std::int32_t i = 1; i <= passes; i *= 2) {
        // Only the first pass reads the source; later ones read what copyBack stored, so that call
        // must stay last in the loop.
        const Core::Ref<Rend::Texture>& input = i == 1 ? source : destinationHandle;
        renderer.bindTexture(0, input);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        // Modulation multiplies the texel's alpha by the quad's, so that an alpha of 0.5 mixes
        // opaque texels half and half.
        setTextureSetup(TextureSetup::kModulate, nullptr);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        const float s = static_cast<float>(i) / static_cast<float>(passes);
        const float cx = (around.x + d.x * s) * w;
        const float cy = (around.y + d.y * s) * h;
        const float grow = static_cast<float>(i);
        const float alpha = i == 1 ? 1.0f : 0.5f;
        if (spiral)
            drawTwistedQuad(cx, cy, grow, alpha, twist * s, w, h);
        else
            drawGrownQuad(cx, cy, grow, alpha, w, h);

        renderer.unbindTexture(0, input);
        area.copyBack();
    }
}

}

// With w 640, h 480, centre (320, 240) and grow 2 the corners are (-2, -2) and (642, 482). The
// inset puts the edges on the centres of the outermost texels, where GL_CLAMP mixes in no border
// colour.
void drawGrownQuad(float cx, float cy, float grow, float alpha, float w, float h)
{
    ScreenQuad quad;
    quad.x0 = cx - w / 2.0f - grow;
    quad.x1 = cx + w / 2.0f + grow;
    quad.y0 = cy - h / 2.0f - grow;
    quad.y1 = cy + h / 2.0f + grow;
    const float eu = (1.0f / w) * 0.5f;
    const float ev = (1.0f / h) * 0.5f;
    quad.s0 = eu;
    quad.s1 = 1.0f - eu;
    quad.t0 = ev;
    quad.t1 = 1.0f - ev;
    quad.colour = Math::Vector4(1.0f, 1.0f, 1.0f, alpha);
    drawQuad(quad);
}

void drawTwistedQuad(float cx, float cy, float grow, float alpha, float angle, float w, float h)
{
    // These calls act on the current matrix stack, so the model-view mode must already be set.
    // Vertices meet the last call first: centre to origin, turn, back.
    glPushMatrix();
    glTranslatef(cx, cy, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glTranslatef(-cx, -cy, 0.0f);
    drawGrownQuad(cx, cy, grow, alpha, w, h);
    glPopMatrix();
}

RadialBlurEffect::RadialBlurEffect()
{
    declareInteger(*this, "Radius", "blur radius (in pixels)", 8);
    declareVector2(*this, "Center", "position", Math::Vector2(0.5f, 0.5f));
    declareVector2(*this, "Origin", "position", Math::Vector2(0.49f, 0.49f));
    declareSourceAndDestination(*this);
}

void RadialBlurEffect::init()
{
    m_source = findTextureNamedBy(*this, "Source");
    m_destination = findTextureNamedBy(*this, "Destination");
}

void RadialBlurEffect::draw(Rend::Renderer& renderer, float t)
{
    // Either lookup in init may have come back empty; the draw then touches no state.
    if (!m_source || !m_destination)
        return;
    const std::int32_t passes = largestPowerOfTwo(static_cast<float>(evaluateInteger(*this, "Radius", t)));
    const Math::Vector2 center = evaluateVector2(*this, "Center", t);
    const Math::Vector2 origin = evaluateVector2(*this, "Origin", t);
    if (Rend::InternalTexture* destination = asInternalTexture(m_destination))
        drawZoomPasses(renderer, m_source, m_destination, *destination, passes, center, origin, 0.0f, false);
}

SpiralBlurEffect::SpiralBlurEffect()
{
    declareInteger(*this, "Radius", "blur radius (in pixels)", 8);
    declareFloat(*this, "Twist", "rotation angle", 0.0f);
    declareVector2(*this, "Center", "position", Math::Vector2(0.5f, 0.5f));
    declareVector2(*this, "Origin", "position", Math::Vector2(0.49f, 0.49f));
    declareSourceAndDestination(*this);
}

void SpiralBlurEffect::init()
{
    m_source = findTextureNamedBy(*this, "Source");
    m_destination = findTextureNamedBy(*this, "Destination");
}

void SpiralBlurEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_source || !m_destination)
        return;
    const std::int32_t passes = largestPowerOfTwo(static_cast<float>(evaluateInteger(*this, "Radius", t)));
    const float twist = evaluateFloat(*this, "Twist", t);
    const Math::Vector2 center = evaluateVector2(*this, "Center", t);
    const Math::Vector2 origin = evaluateVector2(*this, "Origin", t);
    // The loop scales the twist by i / passes: with 8 passes, 16 degrees become 2, 4, 8 and 16.
    if (Rend::InternalTexture* destination = asInternalTexture(m_destination))
        drawZoomPasses(renderer, m_source, m_destination, *destination, passes, center, origin, twist, true);
}

std::vector<Need> RadialBlurEffect::needs() const
{
    return {Need::variable("Source"), Need::variable("Destination")};
}

std::vector<Need> SpiralBlurEffect::needs() const
{
    return {Need::variable("Source"), Need::variable("Destination")};
}

}
