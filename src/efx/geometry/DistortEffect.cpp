/*
 * Draws a texture through a fixed grid whose texture coordinates jump at random from time to time.
 * init builds the positions and copies them as the undisturbed coordinates, animate rewrites the
 * coordinates when enough time has passed, and draw shows whatever they hold. draw does not call
 * animate, so the caller must run it for the picture to move.
 */
#include "efx/geometry/DistortEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <cmath>

namespace EFX {

DistortEffect::DistortEffect()
{
    // Set here because openDrawMode leaves the constant flag untouched.
    if (const Core::Ref<Core::Variable> drawMode = find("DrawMode"))
        drawMode->setConstant(true);
    Frame::openDrawMode(*this);
    Frame::declareMeshSize(*this, "Rows", 32);
    Frame::declareMeshSize(*this, "Cols", 24);
    auto& colour = Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA Color");
    colour.setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    colour.setReinitOnChange(false);
    Frame::declareTexture(*this);
    auto& distort = Frame::declare<Core::FloatVariable>(*this, "Distort", "distortion");
    distort.setValue(0.0f);
    // A change runs init again, which puts the regular coordinates back until the next shake.
    distort.setReinitOnChange(true);
    auto& frequency = Frame::declare<Core::FloatVariable>(*this, "Frequency", "frequency");
    frequency.setValue(10.0f);
    frequency.setReinitOnChange(true);
}

void DistortEffect::init()
{
    initDrawMode();
    m_positions.clear();
    m_texCoords.clear();
    m_quads.clear();
    m_rows = 0;
    m_cols = 0;
    m_texture = Frame::findTexture(*this, "Texture");
    const Frame::GridSize grid = Frame::fitRowsAndCols(*this, kMaxSide, kMaxCells);
    if (grid.rows < 1 || grid.cols < 1)
        return;
    Frame::checkRoom(*this, Frame::gridBytes(grid.rows, grid.cols, 2));
    m_rows = grid.rows;
    m_cols = grid.cols;
    const std::size_t count =
        (static_cast<std::size_t>(m_rows) + 1) * (static_cast<std::size_t>(m_cols) + 1);
    const std::string what = chargeName();
    m_positions.reserve(count, what);
    for (std::int32_t r = 0; r <= m_rows; ++r)
        for (std::int32_t c = 0; c <= m_cols; ++c)
            m_positions.emplace_back(static_cast<float>(c) / static_cast<float>(m_cols),
                                     static_cast<float>(r) / static_cast<float>(m_rows));
    m_texCoords = m_positions;
    // The outer index is the row, so each quad runs down first, then right: counter-clockwise on
    // screen with y down. That is a front face under GL's default winding, so draw can leave
    // culling as it is.
    m_quads.adopt(Frame::gridQuads(m_rows, m_cols, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), what);
}

void DistortEffect::release()
{
    m_positions.clear();
    m_texCoords.clear();
    m_quads.clear();
}

std::uint64_t DistortEffect::chargedBytes() const
{
    const Frame::GridSize grid = Frame::fitRowsAndCols(*this, kMaxSide, kMaxCells);
    return Frame::gridBytes(grid.rows, grid.cols, 2);
}

void DistortEffect::describeLowered(std::vector<std::string>& lowered) const
{
    Frame::describeGrid(Frame::fitRowsAndCols(*this, kMaxSide, kMaxCells), "cells", lowered);
}

void DistortEffect::animate(float t)
{
    if (!m_texture || m_positions.empty())
        return;
    const float frequency = Frame::readFloat(*this, "Frequency", t);
    const float distort = Frame::readFloat(*this, "Distort", t);
    const float period = frequency == 0.0f ? 9999.0f : 1.0f / frequency;
    // The absolute difference also lets a shake happen after time jumps back. At the default
    // frequency of 10 the period is 0.1; a NaN time fails the comparison and returns.
    if (!(std::fabs(t - m_lastJitterTime) > period))
        return;
    // Each shake draws its own strength first, then two offsets a point. With Distort 0.2 and a
    // draw of 0.5, half is 0.05 and the offsets run from -0.05 to 0.05.
    const float amplitude = Math::nextRandom() * distort;
    m_lastJitterTime = t;
    const float half = amplitude * 0.5f;
    Math::Vector2* out = m_texCoords.data();
    for (std::int32_t r = 0; r <= m_rows; ++r)
        for (std::int32_t c = 0; c <= m_cols; ++c) {
            const float x = Math::lerp(-half, half, Math::nextRandom());
            const float y = Math::lerp(-half, half, Math::nextRandom());
            // Added to the regular coordinate, not the previous one, so shakes never build up.
            // Neighbouring cells share the point, which keeps the picture unbroken across their
            // edge.
            out->set(x + static_cast<float>(c) / static_cast<float>(m_cols),
                     y + static_cast<float>(r) / static_cast<float>(m_rows));
            ++out;
        }
}

void DistortEffect::drawGrid() const
{
    Frame::drawQuads(m_positions.data(), m_texCoords.data(), m_quads);
}

void DistortEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || m_positions.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    Frame::beginOverlay(renderer, m_texture, Frame::OverlayOptions());
    drawInMode(getDrawMode(), [&] {
        glColor4fv(&colour.x);
        drawGrid();
    });
    Frame::endOverlay(renderer);
}

std::vector<Need> DistortEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
