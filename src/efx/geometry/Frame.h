#pragma once

#include "core/Ref.h"
#include "params/Variable.h"
#include "params/VariableMap.h"
#include "math/Scalar.h"
#include "math/Vector2.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Core {
class Node;
}

namespace Img {
class Image2D;
}

namespace Rend {
class Renderer;
}

namespace EFX {

class Effect;

// What the geometry effects share: declaring and reading their variables,
// finding their textures, bounding the sizes a package gives them, and the
// overlay state around the two-dimensional ones.
namespace Frame {

// pi and its multiples as single floats.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Adds a new variable of kind V under the name and returns it for its
// default and flags, which the caller sets in its own order.
template <class V>
V& declare(Core::VariableMap& map, const std::string& name, const std::string& description)
{
    Core::Ref<V> variable(new V);
    map.add(name, variable, description);
    return *variable;
}

// "DrawMode" re-initialises its effect and shows, as the geometry effects
// declare it; the constant flag is left as the effect base set it.
void openDrawMode(Core::VariableMap& map);

// A constant "mesh resolution" integer that re-initialises its effect; the
// default is set before the flags, so setting it re-initialises nothing.
void declareMeshSize(Core::VariableMap& map, const std::string& name, std::int32_t value);
// The constant "Texture" name that re-initialises its effect.
void declareTexture(Core::VariableMap& map);

// Each read uses a fresh holder: a variable that is not declared (yet), or is
// of another kind, reads as the holder's default (0, the empty string, the
// zero vector; (0, 0, 0, 1) for four components).
float readFloat(Core::VariableMap& map, std::string_view name, float t);
std::int32_t readInteger(Core::VariableMap& map, std::string_view name, float t);
Math::Vector2 readVector2(Core::VariableMap& map, std::string_view name, float t);
Math::Vector4 readVector4(Core::VariableMap& map, std::string_view name, float t);
std::string readString(Core::VariableMap& map, std::string_view name, float t);
// The same reads for const callers (what a budget lowers at the values).
float readFloat(const Core::VariableMap& map, std::string_view name, float t);
std::int32_t readInteger(const Core::VariableMap& map, std::string_view name, float t);
Math::Vector2 readVector2(const Core::VariableMap& map, std::string_view name, float t);
std::string readString(const Core::VariableMap& map, std::string_view name, float t);

// The texture that answers to the string variable's value at time 0; empty
// when none does.
Core::Ref<Rend::Texture> findTexture(Core::VariableMap& map, std::string_view name);
// The same for the plans that say what init would find.
Core::Ref<Rend::Texture> findTexture(const Core::VariableMap& map, std::string_view name);
// The picture of the texture that the string variable names at time 0: its
// two-dimensional image of at least one pixel, which the texture holds;
// null when the name finds no texture made from such an image.
const Img::Image2D* findPicture(const Core::VariableMap& map, std::string_view name);

// What init checks once it has given back what the last init held, before
// it allocates a plan: a plan of `bytes` that would pass the package's
// memory total throws its error, naming the effect and all the plan needs.
void checkRoom(const Core::Node& effect, std::uint64_t bytes);

// A size from a variable limited to [0, most]: a package still loads, and
// nothing is built from a negative or huge count.
inline std::int32_t boundedSize(std::int32_t value, std::int32_t most)
{
    return value < 0 ? 0 : (value > most ? most : value);
}

using Math::boundedByProduct;

// How many entries a count computed in floating point gives, at most `most`:
// NaN, infinities and values below 1 give none. The value is truncated.
std::int64_t boundedCount(float value, std::int64_t most);

// "2nd", "3rd", "11th", "21st": how the budgets' warnings name a stride.
std::string ordinal(std::int64_t n);

// A grid of rows x cols cells kept within `most` cells and `side` a side:
// both counts divided by one stride (rounded up), so a larger grid keeps
// its whole extent, coarser in both directions alike.
struct GridSize {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    // 1 when the grid is kept as asked.
    std::int64_t stride = 1;
};
GridSize fitGrid(std::int32_t rows, std::int32_t cols, std::int32_t side, std::int64_t most);
// The grid of the map's "Rows" and "Cols" at time 0 (negative counts as 0),
// fitted so.
GridSize fitRowsAndCols(const Core::VariableMap& map, std::int32_t side, std::int64_t most);
// "the grid at every 2nd row and column (512 x 512 cells)", or nothing when
// the stride is 1.
void describeGrid(const GridSize& grid, const char* cells, std::vector<std::string>& lowered);

// The quads of a grid of (outer + 1) x (inner + 1) points, point (o, i) at
// o * (inner + 1) + i: the cells outer first, each cell's four corners at
// the (o, i) steps given, in that order.
using CellCorners = std::array<std::array<std::uint32_t, 2>, 4>;
std::vector<std::uint32_t> gridQuads(std::int32_t outer, std::int32_t inner, const CellCorners& corners);
// The bytes of a rows x cols grid of `pointArrays` arrays of 2-D points and
// its quads from gridQuads, as the effects charge them; 0 without a cell.
std::uint64_t gridBytes(std::int32_t rows, std::int32_t cols, int pointArrays);

// Client arrays read from a bound buffer object instead of memory: none is
// bound after this.
void unbindBuffers();
// Draws the indexed quads from client arrays of 2-D positions and texture
// coordinates in the current colour; the client array state is put back.
void drawQuads(const Math::Vector2* positions, const Math::Vector2* texCoords,
               const std::vector<std::uint32_t>& indices);
// The same for quads of four consecutive points each.
void drawQuads(const Math::Vector2* positions, const Math::Vector2* texCoords, std::size_t points);
// The same quads each followed by its outline, a line loop, so that a
// later quad covers the outlines before it: the fill and line colours are
// set for each.
void drawOutlinedQuads(const Math::Vector2* positions, const Math::Vector2* texCoords, std::size_t points,
                       const Math::Vector4& fill, const Math::Vector4& line);

enum class Wrap { Repeat, Clamp };
enum class Screen { UnitSquare, VirtualScreen };

struct OverlayOptions {
    Wrap wrap = Wrap::Repeat;
    bool disableCulling = false;
    Screen screen = Screen::UnitSquare;
};

// Enable bits pushed; lighting and the depth test off (culling too where
// asked); depth writes off; projection and modelview pushed, the unit
// square (origin top left, y down) or the 640 x 480 screen loaded; the
// texture bound on unit 0 (an empty one binds nothing) with the wrap mode,
// GL_MODULATE and no coordinate generation.
void beginOverlay(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture,
                  const OverlayOptions& options);
// Unbinds unit 0, pops both matrices, depth writes on, pops the enable bits.
void endOverlay(Rend::Renderer& renderer);

// Binds the texture on unit 0 with the wrap mode, GL_MODULATE and texture
// coordinate generation off on every coordinate.
void bindTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture, Wrap wrap);

// Pushes the projection and loads the orthographic view; pushes the
// modelview and loads the identity. popMatrices undoes both.
void pushOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
void popMatrices();

}

}
