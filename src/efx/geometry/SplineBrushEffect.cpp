#include "efx/geometry/SplineBrushEffect.h"

#include "params/Value.h"
#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <cmath>

namespace EFX {

namespace {

float sampleTime(float start, std::int64_t k, float segments)
{
    return k == 0 ? start : start + static_cast<float>(k) / segments;
}

// One full-screen quad, each corner a texture coordinate then the vertex.
void screenQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(640, 480);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(0, 480);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, 0);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(640, 0);
    glEnd();
}

}

SplineBrushEffect::SplineBrushEffect()
{
    Frame::declareTexture(*this);
    auto& brush = Frame::declare<Core::StringVariable>(*this, "Brush", "texture");
    brush.setConstant(true);
    brush.setReinitOnChange(true);
    Frame::declare<Core::FloatVariable>(*this, "BrushSize", "brush size").setValue(32.0f);
    Frame::declare<Core::FloatVariable>(*this, "Dissolve", "dissolve").setValue(0.5f);
    Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA Color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    Frame::declare<Core::Vector2Variable>(*this, "Position", "position")
        .setValue(Math::Vector2(320.0f, 240.0f));
    Frame::declare<Core::FloatVariable>(*this, "Segments", "path segments per second")
        .setValue(16.0f);
}

void SplineBrushEffect::init()
{
    initDrawMode();
    m_brush = Frame::findTexture(*this, "Brush");
    m_texture = Frame::findTexture(*this, "Texture");
}

void SplineBrushEffect::release()
{
}

std::int64_t SplineBrushEffect::stampCount(float start, float t, float segments)
{
    if (!(start <= t))
        return 0;
    // 1 / 0 is infinite: the second sample lies past every t. Negative and
    // non-finite rates end there too instead of running backwards.
    if (!(segments > 0.0f) || std::isinf(segments))
        return 1;
    std::int64_t count = 1;
    while (count < kMaxStamps && sampleTime(start, count, segments) <= t)
        ++count;
    return count;
}

void SplineBrushEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_brush || !m_texture)
        return;
    const float segments = Frame::readFloat(*this, "Segments", t);
    const float size = Frame::readFloat(*this, "BrushSize", t);
    const float dissolve = Frame::readFloat(*this, "Dissolve", t);
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    const Core::Ref<Core::Variable> path = find("Position");

    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Frame::pushOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);

    // The alpha clear must write its zeros whatever blending and alpha test
    // the effects before left on.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glDisable(GL_BLEND);
    const bool alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    glDisable(GL_ALPHA_TEST);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2i(640, 480);
    glVertex2i(0, 480);
    glVertex2i(0, 0);
    glVertex2i(640, 0);
    glEnd();
    if (alphaTest)
        glEnable(GL_ALPHA_TEST);

    Frame::bindTexture(renderer, m_brush, Frame::Wrap::Repeat);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const float start = getTimeRange().getStart();
    const std::int64_t stamps = stampCount(start, t, segments);
    Core::Vector2Value at;
    glBegin(GL_QUADS);
    glColor4f(0.0f, 0.0f, 0.0f, dissolve);
    for (std::int64_t k = 0; k < stamps; ++k) {
        if (path)
            path->evaluate(sampleTime(start, k, segments), &at);
        const Math::Vector2& p = at.value();
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(p.x + size, p.y + size);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(p.x - size, p.y + size);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(p.x - size, p.y - size);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(p.x + size, p.y - size);
    }
    glEnd();
    renderer.unbindTexture(0, nullptr);

    Frame::bindTexture(renderer, m_texture, Frame::Wrap::Repeat);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    glColor4fv(&colour.x);
    screenQuad();
    renderer.unbindTexture(0, nullptr);
    Frame::popMatrices();
    glDepthMask(GL_TRUE);
    // The blend factors stay: stored tracks draw what follows with them.
    glPopAttrib();
}

}
