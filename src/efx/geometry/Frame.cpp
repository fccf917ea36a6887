/*
 * Supplies the steps the geometry effects have in common, from declaring variables to drawing
 * quads. An effect's init reads and limits its sizes, checks the planned bytes and builds an index
 * list; its draw brackets drawQuads between beginOverlay and endOverlay. The planning helpers do
 * their sums in 64 bits, because sizes come straight from variables. The drawing helpers change GL
 * state in pairs, so each begin or push needs its matching end or pop, in reverse order.
 */
#include "efx/geometry/Frame.h"

#include "core/ChargedArray.h"
#include "core/MemoryTotal.h"
#include "core/Node.h"
#include "params/Value.h"
#include "img/Image.h"
#include "rend/Renderer.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace EFX {
namespace Frame {

void openDrawMode(Core::VariableMap& map)
{
    const Core::Ref<Core::Variable> drawMode = map.find("DrawMode");
    if (!drawMode)
        return;
    drawMode->setReinitOnChange(true);
    drawMode->setHidden(false);
}

void declareMeshSize(Core::VariableMap& map, const std::string& name, std::int32_t value)
{
    auto& size = declare<Core::IntegerVariable>(map, name, "mesh resolution");
    size.setValue(value);
    size.setConstant(true);
    size.setReinitOnChange(true);
}

void declareTexture(Core::VariableMap& map)
{
    auto& texture = declare<Core::StringVariable>(map, "Texture", "texture");
    texture.setConstant(true);
    texture.setReinitOnChange(true);
}

float readFloat(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::FloatValue>(map, name, t);
}

std::int32_t readInteger(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::IntegerValue>(map, name, t);
}

Math::Vector2 readVector2(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector2Value>(map, name, t);
}

Math::Vector4 readVector4(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector4Value>(map, name, t);
}

std::string readString(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::StringValue>(map, name, t);
}

namespace {

template <class V>
auto readConst(const Core::VariableMap& map, std::string_view name, float t)
{
    V value;
    // Without the variable, evaluate is skipped and the fresh holder's default is returned.
    if (const Core::Ref<Core::Variable> variable = map.find(name))
        variable->evaluate(t, &value);
    return value.value();
}

}

float readFloat(const Core::VariableMap& map, std::string_view name, float t)
{
    return readConst<Core::FloatValue>(map, name, t);
}

std::int32_t readInteger(const Core::VariableMap& map, std::string_view name, float t)
{
    return readConst<Core::IntegerValue>(map, name, t);
}

Math::Vector2 readVector2(const Core::VariableMap& map, std::string_view name, float t)
{
    return readConst<Core::Vector2Value>(map, name, t);
}

std::string readString(const Core::VariableMap& map, std::string_view name, float t)
{
    return readConst<Core::StringValue>(map, name, t);
}

Core::Ref<Rend::Texture> findTexture(Core::VariableMap& map, std::string_view name)
{
    return Rend::TextureLibrary::instance()->find(readString(map, name, 0.0f));
}

Core::Ref<Rend::Texture> findTexture(const Core::VariableMap& map, std::string_view name)
{
    return Rend::TextureLibrary::instance()->find(readString(map, name, 0.0f));
}

// Returns a plain pointer that keeps nothing alive: the local texture reference ends here, so the
// picture lasts only as long as something else holds it. A failed cast at either step gives null.
const Img::Image2D* findPicture(const Core::VariableMap& map, std::string_view name)
{
    const Core::Ref<Rend::Texture> texture = findTexture(map, name);
    const auto* textureImage = dynamic_cast<const Rend::TextureImage*>(texture.get());
    const auto* image = textureImage ? dynamic_cast<const Img::Image2D*>(textureImage->getImage().get()) : nullptr;
    return image && image->getWidth() >= 1 && image->getHeight() >= 1 ? image : nullptr;
}

void checkRoom(const Core::Node& effect, std::uint64_t bytes)
{
    Core::MemoryTotal::checkRoom(effect.chargeName(), bytes);
}

std::int64_t boundedCount(float value, std::int64_t most)
{
    // Written so that NaN fails the first test.
    if (!(value >= 1.0f) || std::isinf(value))
        return 0;
    // Compared before the cast, since converting a float beyond the integer's range is undefined.
    // With most = 5, 7.9 gives 5 and 3.9 gives 3; a huge finite value gives most, yet infinity has
    // already given 0.
    if (value >= static_cast<float>(most))
        return most;
    return static_cast<std::int64_t>(value);
}

std::string ordinal(std::int64_t n)
{
    const std::int64_t tens = n % 100;
    const std::int64_t units = n % 10;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 112 leaves 12 and gives "112th", while 121 leaves
    // 21 and gives "121st".
    if (tens < 11 || tens > 13)
        suffix = units == 1 ? "st" : units == 2 ? "nd" : units == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// Looks for the smallest stride at which both limits hold. For 512 x 512 cells with side 1024 and
// most 65536, stride 1 gives 262144 cells and fails; stride 2 gives 256 x 256 = 65536, which just
// fits. Without a row or a column the result is 0 x 0 at stride 1.
GridSize fitGrid(std::int32_t rows, std::int32_t cols, std::int32_t side, std::int64_t most)
{
    GridSize grid;
    if (rows < 1 || cols < 1)
        return grid;
    const auto fits = [&](std::int64_t s) {
        const std::int64_t r = Math::stridedCount(rows, s);
        const std::int64_t c = Math::stridedCount(cols, s);
        // The counts are 64-bit, so the product of two 32-bit sizes cannot overflow.
        return r <= side && c <= side && r * c <= most;
    };
    // The longer side is a sufficient upper bound: at that stride both counts are down to 1.
    const std::int64_t stride = Math::smallestStride(std::max(rows, cols), fits);
    grid.rows = static_cast<std::int32_t>(Math::stridedCount(rows, stride));
    grid.cols = static_cast<std::int32_t>(Math::stridedCount(cols, stride));
    grid.stride = stride;
    return grid;
}

GridSize fitRowsAndCols(const Core::VariableMap& map, std::int32_t side, std::int64_t most)
{
    // Bounding by the largest integer only turns negatives into 0; fitGrid needs the full request
    // to work out the stride.
    constexpr std::int32_t kAny = std::numeric_limits<std::int32_t>::max();
    return fitGrid(boundedSize(readInteger(map, "Rows", 0.0f), kAny), boundedSize(readInteger(map, "Cols", 0.0f), kAny),
                   side, most);
}

void describeGrid(const GridSize& grid, const char* cells, std::vector<std::string>& lowered)
{
    if (grid.stride <= 1)
        return;
    lowered.push_back("the grid at every " + ordinal(grid.stride) + " row and column (" + std::to_string(grid.rows) +
                      " x " + std::to_string(grid.cols) + " " + cells + ")");
}

std::uint64_t gridBytes(std::int32_t rows, std::int32_t cols, int pointArrays)
{
    if (rows < 1 || cols < 1)
        return 0;
    // Widened before the 1 is added, as the largest 32-bit count would overflow. A 16 x 16 grid
    // has 17 * 17 = 289 points and 4 * 256 = 1024 indices.
    const std::uint64_t points = (std::uint64_t(rows) + 1) * (std::uint64_t(cols) + 1);
    return std::uint64_t(pointArrays) * Core::ChargedArray<Math::Vector2>::bytesFor(points) +
           Core::ChargedArray<std::uint32_t>::bytesFor(4 * std::uint64_t(rows) * std::uint64_t(cols));
}

std::vector<std::uint32_t> gridQuads(std::int32_t outer, std::int32_t inner, const CellCorners& corners)
{
    std::vector<std::uint32_t> indices;
    if (outer < 1 || inner < 1)
        return indices;
    // Points in one outer step, one more than its cells. With inner = 2 the stride is 3, and cell
    // (0, 1) with corners (0,0), (1,0), (1,1), (0,1) gets the indices 1, 4, 5, 2.
    const std::uint32_t stride = static_cast<std::uint32_t>(inner) + 1;
    indices.reserve(4 * static_cast<std::size_t>(outer) * static_cast<std::size_t>(inner));
    for (std::uint32_t o = 0; o < static_cast<std::uint32_t>(outer); ++o)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(inner); ++i)
            for (const auto& [dOuter, dInner] : corners)
                indices.push_back((o + dOuter) * stride + i + dInner);
    return indices;
}

void unbindBuffers()
{
    // GLEW leaves an entry point null when the driver lacks it, so the core name is tried first,
    // then the ARB one. With neither there is no buffer binding to clear.
    if (glBindBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else if (glBindBufferARB) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

namespace {

// Runs draw with client arrays of 2-D positions and texture coordinates
// alone, then puts the client array state back.
template <class Draw>
void withQuadArrays(const Math::Vector2* positions, const Math::Vector2* texCoords, Draw draw)
{
    static_assert(sizeof(Math::Vector2) == 2 * sizeof(float), "read as packed pairs");
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Must come before the pointer calls: with a buffer bound, GL takes the address as an offset
    // into that buffer. The push above saved the bindings, so the pop restores them.
    unbindBuffers();
    // Texture coordinate calls act on the active client unit, so unit 0 is chosen before the
    // pointer is set.
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    glVertexPointer(2, GL_FLOAT, sizeof(Math::Vector2), positions);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), texCoords);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // An enabled colour array would replace the colour set by glColor4fv, and either array would
    // be read through a pointer left by other code.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    draw();
    glPopClientAttrib();
}

}

void drawQuads(const Math::Vector2* positions, const Math::Vector2* texCoords,
               const std::vector<std::uint32_t>& indices)
{
    if (indices.empty())
        return;
    withQuadArrays(positions, texCoords, [&indices] {
        glDrawElements(GL_QUADS, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    });
}

void drawQuads(const Math::Vector2* positions, const Math::Vector2* texCoords, std::size_t points)
{
    if (points == 0)
        return;
    withQuadArrays(positions, texCoords, [points] { glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(points)); });
}

void drawOutlinedQuads(const Math::Vector2* positions, const Math::Vector2* texCoords, std::size_t points,
                       const Math::Vector4& fill, const Math::Vector4& line)
{
    // Leftover points that do not fill a quad are dropped: 10 points give 2 quads.
    const std::size_t quads = points / 4;
    withQuadArrays(positions, texCoords, [&] {
        for (std::size_t q = 0; q < quads; ++q) {
            const auto first = static_cast<GLint>(4 * q);
            // Fill and outline alternate within the loop; drawing all fills first would leave
            // every outline on top. The line colour stays current after the last quad.
            glColor4fv(&fill.x);
            glDrawArrays(GL_QUADS, first, 4);
            glColor4fv(&line.x);
            glDrawArrays(GL_LINE_LOOP, first, 4);
        }
    });
}

void bindTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture, Wrap wrap)
{
    renderer.bindTexture(0, texture);
    const GLint mode = wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP;
    // GL stores the wrap mode in the bound texture object, so this follows the bind and outlasts
    // the overlay.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Generated coordinates would replace the ones the grid supplies.
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void pushOrtho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, zNear, zFar);
    // Ends in modelview mode, as popMatrices does, so matrix calls made in between act on the
    // modelview.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void beginOverlay(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture,
                  const OverlayOptions& options)
{
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    if (options.disableCulling)
        glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    if (options.screen == Screen::UnitSquare)
        pushOrtho(0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
    else
        pushOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    bindTexture(renderer, texture, options.wrap);
}

void endOverlay(Rend::Renderer& renderer)
{
    renderer.unbindTexture(0, nullptr);
    popMatrices();
    // The depth mask is not among the enable bits, so the pop below would not bring it back. It is
    // set to on whatever it was before beginOverlay.
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

}
}
