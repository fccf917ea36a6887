#include "efx/geometry/SplineBrushEffect.h"

#include "params/Value.h"
#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace EFX {

namespace {

float sampleTime(float start, std::int64_t k, float segments)
{
    return k == 0 ? start : start + static_cast<float>(k) / segments;
}

// Samples start + k / segments up to t, at most kMaxSamples. Sample times
// never fall as k grows, so the first one past t is found by halving.
std::int64_t sampleCount(float start, float t, float segments)
{
    if (!(start <= t))
        return 0;
    // 1 / 0 is infinite: the second sample lies past every t. Negative and
    // non-finite rates end there too instead of running backwards.
    if (!(segments > 0.0f) || std::isinf(segments))
        return 1;
    constexpr std::int64_t kMost = SplineBrushEffect::kMaxSamples;
    if (sampleTime(start, kMost - 1, segments) <= t)
        return kMost;
    // Sample low is at most t, sample high past it.
    std::int64_t low = 0;
    std::int64_t high = kMost - 1;
    while (high - low > 1) {
        const std::int64_t mid = low + (high - low) / 2;
        (sampleTime(start, mid, segments) <= t ? low : high) = mid;
    }
    return high;
}

// The texture coordinates of a stamp's corners, in drawing order.
constexpr float kCorners[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};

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

std::int64_t SplineBrushEffect::plannedStamps() const
{
    if (!Frame::findTexture(*this, "Brush") || !Frame::findTexture(*this, "Texture"))
        return 0;
    const float start = getTimeRange().getStart();
    const float end = getTimeRange().getEnd();
    // Up to kMaxStamps samples each is a stamp; past them a frame keeps at
    // most kMaxStamps.
    const std::int64_t samples = sampleCount(start, end, Frame::readFloat(*this, "Segments", end));
    return std::max<std::int64_t>(2, std::min(samples, kMaxStamps));
}

std::uint64_t SplineBrushEffect::bytesFor(std::int64_t stamps)
{
    return 2 * Core::ChargedArray<Math::Vector2>::bytesFor(4 * static_cast<std::uint64_t>(stamps));
}

std::uint64_t SplineBrushEffect::chargedBytes() const
{
    return bytesFor(plannedStamps());
}

void SplineBrushEffect::init()
{
    m_corners.clear();
    m_texCoords.clear();
    initDrawMode();
    m_brush = Frame::findTexture(*this, "Brush");
    m_texture = Frame::findTexture(*this, "Texture");
    const std::int64_t room = plannedStamps();
    if (room == 0)
        return;
    Frame::checkRoom(*this, bytesFor(room));
    const std::size_t points = 4 * static_cast<std::size_t>(room);
    const std::string what = chargeName();
    m_corners.reserve(points, what);
    m_texCoords.reserve(points, what);
    while (m_texCoords.size() < points)
        for (const auto& corner : kCorners)
            m_texCoords.emplace_back(corner[0], corner[1]);
}

void SplineBrushEffect::release()
{
    m_corners.clear();
    m_texCoords.clear();
}

void SplineBrushEffect::describeLowered(std::vector<std::string>& lowered) const
{
    // The last frame has the most samples.
    const float start = getTimeRange().getStart();
    const float end = getTimeRange().getEnd();
    const Stamps last = stamps(start, end, Frame::readFloat(*this, "Segments", end));
    if (last.stride == 1)
        return;
    lowered.push_back("every " + Frame::ordinal(last.stride) + " stamp drawn (" + std::to_string(last.count()) +
                      " of " + (last.samples == kMaxSamples ? "at least " : "") + std::to_string(last.samples) +
                      " at the end), along the whole path");
}

std::int64_t SplineBrushEffect::Stamps::count() const
{
    if (samples == 0)
        return 0;
    return (samples + stride - 1) / stride + ((samples - 1) % stride != 0 ? 1 : 0);
}

std::int64_t SplineBrushEffect::Stamps::sample(std::int64_t i) const
{
    return std::min(i * stride, samples - 1);
}

SplineBrushEffect::Stamps SplineBrushEffect::stamps(float start, float t, float segments, std::int64_t most)
{
    Stamps stamps;
    stamps.samples = sampleCount(start, t, segments);
    // A power of two: as the stroke grows, the samples a stride drops stay
    // dropped.
    if (stamps.samples <= most)
        return stamps;
    stamps.stride = 2;
    while (stamps.count() > most)
        stamps.stride *= 2;
    return stamps;
}

std::int64_t SplineBrushEffect::stampCount(float start, float t, float segments)
{
    return stamps(start, t, segments).count();
}

float SplineBrushEffect::stampTime(const Stamps& stamps, std::int64_t k, float start, float t, float segments)
{
    if (k == 0 || stamps.samples < kMaxSamples)
        return sampleTime(start, k, segments);
    // Past the samples counted, the same share of the time up to t.
    const double share = static_cast<double>(k) / static_cast<double>(stamps.samples - 1);
    return static_cast<float>(static_cast<double>(start) +
                              (static_cast<double>(t) - static_cast<double>(start)) * share);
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
    const Stamps planned = stamps(start, t, segments, getStampRoom());
    const std::size_t points = 4 * static_cast<std::size_t>(planned.count());
    m_corners.resize(points);
    Core::Vector2Value at;
    for (std::size_t i = 0; i < points; i += 4) {
        if (path)
            path->evaluate(stampTime(planned, planned.sample(static_cast<std::int64_t>(i / 4)), start, t, segments),
                           &at);
        const Math::Vector2& p = at.value();
        m_corners[i] = Math::Vector2(p.x + size, p.y + size);
        m_corners[i + 1] = Math::Vector2(p.x - size, p.y + size);
        m_corners[i + 2] = Math::Vector2(p.x - size, p.y - size);
        m_corners[i + 3] = Math::Vector2(p.x + size, p.y - size);
    }
    glColor4f(0.0f, 0.0f, 0.0f, dissolve);
    Frame::drawQuads(m_corners.data(), m_texCoords.data(), points);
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

std::vector<Need> SplineBrushEffect::needs() const
{
    return {Need::variable("Brush"), Need::variable("Texture")};
}

}
