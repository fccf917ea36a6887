/*
 * Cuts a texture over the unit square into a grid of blocks, then shifts and turns each block
 * about its own centre. init fixes what stays the same from frame to frame: the grid, the texture
 * coordinates and the random travel and turn of each block. draw reads the variables that may
 * change over time, and drawBlocks computes the corners from both. The same fitted grid serves
 * init, chargedBytes and describeLowered, so the blocks built, charged and reported agree.
 */
#include "efx/geometry/BlocksEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Random.h"

#include <GL/glew.h>

#include <cmath>

namespace EFX {

BlocksEffect::BlocksEffect()
{
    if (const Core::Ref<Core::Variable> drawMode = find("DrawMode"))
        drawMode->setConstant(true);
    Frame::openDrawMode(*this);
    Frame::declareMeshSize(*this, "Rows", 16);
    Frame::declareMeshSize(*this, "Cols", 16);
    auto& position = Frame::declare<Core::Vector2Variable>(*this, "Position", "position");
    position.setValue(Math::Vector2(0.5f, 0.5f));
    position.setConstant(false);
    position.setReinitOnChange(true);
    auto& distance = Frame::declare<Core::FloatVariable>(*this, "Distance", "distance");
    distance.setValue(1.0f);
    distance.setConstant(true);
    distance.setReinitOnChange(true);
    auto& closure = Frame::declare<Core::FloatVariable>(*this, "Closure", "closure");
    closure.setValue(0.1f);
    closure.setReinitOnChange(false);
    auto& randomness = Frame::declare<Core::FloatVariable>(*this, "Randomness", "closure");
    randomness.setValue(0.1f);
    randomness.setConstant(true);
    randomness.setReinitOnChange(true);
    auto& angle = Frame::declare<Core::FloatVariable>(*this, "Angle", "angle");
    angle.setValue(360.0f);
    angle.setConstant(true);
    angle.setReinitOnChange(true);
    auto& colour = Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA Color");
    colour.setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    colour.setReinitOnChange(false);
    Frame::declareTexture(*this);
    auto& outline = Frame::declare<Core::FloatVariable>(*this, "Outline", "polygon outline");
    outline.setValue(2.0f);
    outline.setReinitOnChange(false);
}

void BlocksEffect::init()
{
    initDrawMode();
    const Frame::GridSize grid = Frame::fitRowsAndCols(*this, kMaxSide, kMaxBlocks);
    const std::int32_t rows = grid.rows;
    const std::int32_t cols = grid.cols;
    // These three are read once, at time 0, and end up inside the blocks. A change reaches the
    // picture only through another init, hence their re-init flags in the constructor.
    const float distance = Frame::readFloat(*this, "Distance", 0.0f);
    const float angle = Frame::readFloat(*this, "Angle", 0.0f);
    const float randomness = Frame::readFloat(*this, "Randomness", 0.0f);
    m_texture = Frame::findTexture(*this, "Texture");
    m_blocks.clear();
    m_texCoords.clear();
    m_corners.clear();
    // Leaves the arrays empty, so a draw emits nothing, and keeps the divisions by rows and cols
    // below away from zero.
    if (rows < 1 || cols < 1)
        return;
    const std::size_t blocks = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    Frame::checkRoom(*this, bytesFor(static_cast<std::int64_t>(blocks)));
    const std::string what = chargeName();
    m_blocks.reserve(blocks, what);
    m_texCoords.reserve(4 * blocks, what);
    // Reserved here although the corners are filled in drawBlocks, whose resize then stays inside
    // the room already charged.
    m_corners.reserve(4 * blocks, what);
    const float bw = 1.0f / static_cast<float>(cols);
    const float bh = 1.0f / static_cast<float>(rows);
    m_halfWidth = bw * 0.5f;
    m_halfHeight = bh * 0.5f;
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::int32_t j = 0; j < cols; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(cols);
            const float v = static_cast<float>(i) / static_cast<float>(rows);
            Block block;
            block.center = Math::Vector2(u + bw * 0.5f, v + bh * 0.5f);
            // Randomness lengthens the travel but shortens the turn. With a random value of 0.5
            // for each, "Randomness" 0.1, "Distance" 1 and "Angle" 360, the travel is (0.05 + 1) x
            // 1 = 1.05 and the turn 0.5 x 360 x 0.9 = 162 degrees. The distance takes its random
            // value first.
            block.distance = (Math::nextRandom() * randomness + 1.0f) * distance;
            // Must keep the order of the corners in drawBlocks, (+, -), (-, -), (-, +), (+, +), as
            // the two arrays are matched by index alone.
            block.texCoords = {Math::Vector2(u + bw, v), Math::Vector2(u, v),
                               Math::Vector2(u, v + bh), Math::Vector2(u + bw, v + bh)};
            block.angle = Math::nextRandom() * angle * (1.0f - randomness);
            m_blocks.push_back(block);
            for (const Math::Vector2& texCoord : block.texCoords)
                m_texCoords.push_back(texCoord);
        }
}

std::uint64_t BlocksEffect::bytesFor(std::int64_t blocks)
{
    const std::uint64_t count = static_cast<std::uint64_t>(blocks);
    // Two equal arrays of four entries a block, texture coordinates and corners: 16 x 16 blocks
    // need 1024 of each.
    return Core::ChargedArray<Block>::bytesFor(count) + 2 * Core::ChargedArray<Math::Vector2>::bytesFor(4 * count);
}

std::uint64_t BlocksEffect::chargedBytes() const
{
    const Frame::GridSize grid = Frame::fitRowsAndCols(*this, kMaxSide, kMaxBlocks);
    // Widened before multiplying, so the product is formed in 64 bits.
    return bytesFor(std::int64_t(grid.rows) * grid.cols);
}

void BlocksEffect::describeLowered(std::vector<std::string>& lowered) const
{
    Frame::describeGrid(Frame::fitRowsAndCols(*this, kMaxSide, kMaxBlocks), "blocks", lowered);
}

void BlocksEffect::release()
{
    m_texture = nullptr;
    m_blocks.clear();
    m_texCoords.clear();
    m_corners.clear();
}

void BlocksEffect::drawBlocks(float, float closure, float outline, const Math::Vector2& centre,
                              Math::Vector4 colour) const
{
    const float hw = m_halfWidth;
    const float hh = m_halfHeight;
    const std::array<Math::Vector2, 4> corners = {Math::Vector2(hw, -hh), Math::Vector2(-hw, -hh),
                                                  Math::Vector2(-hw, hh), Math::Vector2(hw, hh)};
    // Each pass fills the array from the start; it is mutable because drawing is const for the
    // blocks themselves.
    m_corners.resize(4 * m_blocks.size());
    std::size_t at = 0;
    for (const Block& block : m_blocks) {
        Math::Vector2 away = block.center - centre;
        away.normalize();
        // The direction is normalised first, so a block's travel does not depend on how far from
        // the centre it lies: with a distance of 1.05 and a closure of 0.1 it moves 0.105. At
        // closure 0 both travel and turn vanish and the blocks meet again.
        const Math::Vector2 place = block.center + away * block.distance * closure;
        // The turn glRotatef would make, in degrees about z.
        const float radians = block.angle * closure * (Frame::kPi / 180.0f);
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        // Turned about the block's own centre, then moved to its place; in the other order the
        // block would swing around the origin.
        for (const Math::Vector2& corner : corners)
            m_corners[at++] = Math::Vector2(place.x + c * corner.x - s * corner.y, place.y + s * corner.x + c * corner.y);
    }
    glNormal3f(0.0f, 0.0f, 1.0f);
    // The second colour is white with the alpha of the first, so both fade together.
    if (outline > 0.5f) {
        Frame::drawOutlinedQuads(m_corners.data(), m_texCoords.data(), m_corners.size(), colour,
                                 Math::Vector4(1.0f, 1.0f, 1.0f, colour.w));
    } else {
        glColor4fv(&colour.x);
        Frame::drawQuads(m_corners.data(), m_texCoords.data(), m_corners.size());
    }
}

void BlocksEffect::draw(Rend::Renderer& renderer, float t)
{
    const float closure = Frame::readFloat(*this, "Closure", t);
    const float outline = Frame::readFloat(*this, "Outline", t);
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    const Math::Vector2 centre = Frame::readVector2(*this, "Position", t);
    // Negative widths become 0, and so does NaN, for which the comparison is false.
    const float width = outline > 0.0f ? outline : 0.0f;
    Frame::OverlayOptions options;
    options.disableCulling = true;
    // Without a texture the blocks are still drawn, with nothing bound.
    Frame::beginOverlay(renderer, m_texture, options);
    const std::int32_t mode = getDrawMode();
    beginBlend(mode);
    // A width of 0 is a GL error; no outline is drawn then anyway.
    if (width > 0.0f)
        glLineWidth(width);
    glEnable(GL_LINE_SMOOTH);
    drawPasses(mode, [&] { drawBlocks(t, closure, width, centre, colour); });
    // Back to GL's default width, so that later lines do not inherit this one.
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    endBlend(mode);
    Frame::endOverlay(renderer);
}

}
