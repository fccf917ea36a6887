/*
 * Keeps a cubic lattice of field values and gradients, adds balls to it and draws the result
 * either as a triangulated level surface or as one scaled cube per point. In a frame, preUpdate
 * fades the field and renews the work budget, addBall then adds to it, and the first render fills
 * the vertex buffer that later renders of that frame reuse. The case tables for the surface are
 * computed and checked at compile time. Memory for lattice and buffer is charged when the
 * resolution is set or read, although the field is filled and the buffer made only when first
 * needed.
 */
#include "sg/nodes/CubeGrid.h"

#include "core/Streamable.h"
#include "math/Scalar.h"
#include "rend/Renderer.h"
#include "sg/nodes/NodeFields.h"
#include "vis/BoundingSphere.h"

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <string>

namespace SG {

namespace {

// Each face's corners counter-clockwise seen from outside the cube.
constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};

// Finds the edge that joins two corners, given in either order, and gives -1 for corners joined by
// none. The table builder uses the result as an index at once, so neighbouring entries of
// kFaceCorners must be joined by an edge.
constexpr int edgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e) {
        const int p = CubeCaseTables::kEdgeCorners[e][0], q = CubeCaseTables::kEdgeCorners[e][1];
        if ((p == a && q == b) || (p == b && q == a))
            return e;
    }
    return -1;
}

// Whether two edges lie on one face of the cube.
constexpr bool shareAFace(int e1, int e2)
{
    for (const auto& face : kFaceCorners) {
        bool has1 = false, has2 = false;
        for (int i = 0; i < 4; ++i) {
            const int e = edgeBetween(face[i], face[(i + 1) % 4]);
            has1 = has1 || e == e1;
            has2 = has2 || e == e2;
        }
        if (has1 && has2)
            return true;
    }
    return false;
}

// The tables together with two figures that only the compile-time checks below look at.
struct BuiltTables {
    CubeCaseTables tables;
    int mostTriangles = 0;
    // Loops whose every fan has a diagonal on a face of the cube.
    int flatFans = 0;
};

// On each face the surface enters a run of corners below the level on one
// edge and leaves it on another, counter-clockwise from outside; following
// the runs from face to face closes the loops, and a fan over each loop
// gives its triangles. A face with two runs keeps them apart.
constexpr BuiltTables buildTables()
{
    BuiltTables built{};
    for (int c = 0; c < 256; ++c) {
        // Bit k of the case number is set when corner k lies below the level. writeSurface builds
        // its case number by the same rule, so the two must change together.
        const auto below = [c](int corner) { return ((c >> corner) & 1) != 0; };
        int mask = 0;
        for (int e = 0; e < 12; ++e)
            if (below(CubeCaseTables::kEdgeCorners[e][0]) != below(CubeCaseTables::kEdgeCorners[e][1]))
                mask |= 1 << e;
        built.tables.edges[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(mask);

        // Maps the edge where the surface enters a face to the edge where it leaves. The two faces
        // at an edge run along it in opposite directions, so a crossed edge is the entry of
        // exactly one face and has exactly one successor.
        int next[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        for (const auto& face : kFaceCorners)
            for (int i = 0; i < 4; ++i) {
                // A run starts where a corner that is not below is followed by one that is. With
                // only corner 0 below, the first face enters on edge 3-0 and leaves on edge 0-1.
                if (below(face[i]) || !below(face[(i + 1) % 4]))
                    continue;
                int j = i + 1;
                // Stops at the latest on coming round to corner i, which is known not to be below.
                while (below(face[(j + 1) % 4]))
                    ++j;
                next[edgeBetween(face[i], face[(i + 1) % 4])] = edgeBetween(face[j % 4], face[(j + 1) % 4]);
            }

        auto& row = built.tables.triangles[static_cast<std::size_t>(c)];
        for (auto& entry : row)
            entry = -1;
        int written = 0;
        bool visited[12] = {};
        // A case can hold several separate loops, so each crossed edge not yet visited starts a
        // new one.
        for (int start = 0; start < 12; ++start) {
            if (next[start] < 0 || visited[start])
                continue;
            int loop[12] = {};
            int length = 0;
            for (int e = start; !visited[e]; e = next[e]) {
                visited[e] = true;
                loop[length++] = e;
            }
            // A loop that crosses a face twice must not be fanned from a
            // vertex of that face: the diagonal would lie in the face, where
            // the neighbouring cell may put the same one.
            int apex = -1;
            for (int s = 0; s < length && apex < 0; ++s) {
                bool flat = false;
                // A fan from loop[s] has its diagonals to the vertices 2 to length - 2 steps on. A
                // loop of three has none, so its first vertex always serves as the apex.
                for (int k = 2; k + 1 < length; ++k)
                    flat = flat || shareAFace(loop[s], loop[(s + k) % length]);
                if (!flat)
                    apex = s;
            }
            if (apex < 0) {
                ++built.flatFans;
                apex = 0;
            }
            // A loop of n vertices gives n - 2 triangles: five vertices give (0, 1, 2), (0, 2, 3)
            // and (0, 3, 4), counted from the apex.
            for (int k = 1; k + 1 < length; ++k) {
                // A fifth triangle fills entries 12 to 14 and leaves entry 15 as the end mark. The
                // count goes on past the row even when nothing is stored, so the check on
                // mostTriangles would catch a case that does not fit.
                if (written + 3 < 16) {
                    row[static_cast<std::size_t>(written)] = static_cast<std::int8_t>(loop[apex]);
                    row[static_cast<std::size_t>(written + 1)] = static_cast<std::int8_t>(loop[(apex + k) % length]);
                    row[static_cast<std::size_t>(written + 2)] =
                        static_cast<std::int8_t>(loop[(apex + k + 1) % length]);
                }
                written += 3;
            }
        }
        built.mostTriangles = std::max(built.mostTriangles, written / 3);
    }
    return built;
}

constexpr BuiltTables kBuilt = buildTables();
static_assert(kBuilt.mostTriangles <= 5, "a table row holds five triangles and its end mark");
static_assert(kBuilt.flatFans == 0, "every loop has a fan off the cube's faces");
// 0x109 has bits 0, 3 and 8 set, the three edges that meet at corner 0; 0x406 has bits 1, 2 and
// 10, those at corner 2. A renumbering of edges or corners stops the build here.
static_assert(kBuilt.tables.edges[1] == 0x109 && kBuilt.tables.edges[4] == 0x406, "edge masks");

constexpr std::int32_t kArrayTarget = 0;
constexpr std::int32_t kDynamicDraw = 6;
constexpr std::int32_t kWriteOnly = 1;
constexpr std::size_t kVertexBytes = CubeGrid::kVertexFloats * sizeof(float);

// Corner k of a cell at lattice offset (kCornerX[k], kCornerY[k], kCornerZ[k]).
constexpr int kCornerX[8] = {0, 0, 0, 0, 1, 1, 1, 1};
// Corner 2 is at (0, 1, 1) and corner 6 at (1, 1, 1). The offsets array in writeSurface encodes
// the same order as index steps.
constexpr int kCornerY[8] = {0, 0, 1, 1, 0, 0, 1, 1};
constexpr int kCornerZ[8] = {0, 1, 1, 0, 0, 1, 1, 0};

// One side of a cube of edge 1 about the origin, with its outward normal.
struct CubeFace {
    float corners[4][3];
    float normal[3];
};

// The order is -x, +x, -y, +y, -z, +z. writeCubes takes the axis from f / 2 and the direction from
// the lowest bit of f, so the rows cannot be reordered alone.
constexpr CubeFace kCubeFaces[6] = {
    {{{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}}, {-1, 0, 0}},
    {{{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}, {1, 0, 0}},
    {{{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}, {0, -1, 0}},
    {{{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}, {0, 1, 0}},
    {{{-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}}, {0, 0, -1}},
    {{{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}, {0, 0, 1}},
};

}

const CubeCaseTables& cubeCaseTables()
{
    return kBuilt.tables;
}

CubeGrid::CubeGrid()
{
    setDrawable(true);
}

CubeGrid::~CubeGrid() = default;

// Without a material the transparency mark stays as it was; render draws nothing in that state.
void CubeGrid::setShader(const Core::Ref<Rend::Shader>& material)
{
    m_material = material;
    if (!m_material)
        return;
    if (blends(m_material))
        markTransparent();
    else
        clearTransparent();
}

void CubeGrid::setResolution(std::int32_t n)
{
    const std::int32_t before = m_resolution;
    m_resolution = std::clamp(n, 1, kMaxResolution);
    // allocate checks the room before it empties the old lattice. When it refuses, the old number
    // is put back so that it still describes the lattice that was kept.
    try {
        allocate();
    } catch (...) {
        m_resolution = before;
        throw;
    }
}

void CubeGrid::setSize(float size)
{
    m_size = size;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), m_size / 2.0f));
    // Laying out again also zeroes the field, so a change of size drops what the balls had added.
    // Before the first allocation there are no coordinates to write to.
    if (m_cells > 0)
        layOut();
}

std::uint64_t CubeGrid::latticeBytes(std::int32_t resolution)
{
    // There is one point more than cells along an axis: resolution 1 has 8 points, and resolution
    // 0 still has one. The product is formed in 64 bits.
    const auto side = static_cast<std::uint64_t>(std::clamp(resolution, 0, kMaxResolution)) + 1;
    return side * side * side * (sizeof(float) + sizeof(Math::Vector3));
}

std::uint64_t CubeGrid::bufferBytes(std::int32_t mode)
{
    return std::uint64_t(mode == 1 ? kCubeCapacity : kSurfaceCapacity) * kVertexBytes;
}

std::uint64_t CubeGrid::chargedBytes() const
{
    const auto side = static_cast<std::uint64_t>(std::clamp(m_resolution, 0, kMaxResolution)) + 1;
    // Nothing before a resolution is set or read: the buffer goes with the lattice.
    if (m_pointCount == 0)
        return 0;
    // A buffer that exists counts with the capacity it was made with, which a later change of mode
    // does not alter.
    const std::uint64_t buffer = m_buffer ? std::uint64_t(m_capacity) * kVertexBytes : bufferBytes(m_mode);
    return latticeBytes(m_resolution) + Core::ChargedArray<float>::bytesFor(side) + buffer;
}

void CubeGrid::setMode(std::int32_t mode)
{
    const std::int32_t before = m_mode;
    m_mode = mode;
    // Before the buffer exists a new mode can need a different charge, and a refused charge
    // restores the old mode. Once it exists nothing is charged, and the writers keep to its
    // capacity whatever the mode.
    try {
        chargeBuffer();
    } catch (...) {
        m_mode = before;
        throw;
    }
}

// The buffer is made once, at the first render, of its mode's capacity;
// its room is charged with the lattice, when the size is known and the node
// named.
void CubeGrid::chargeBuffer()
{
    if (!m_buffer && m_pointCount > 0)
        m_bufferCharge.set(bufferBytes(m_mode), chargeName());
}

void CubeGrid::allocate()
{
    // A stored resolution outside the range must not size the lattice.
    const std::int32_t cells = std::clamp(m_resolution, 0, kMaxResolution);
    const auto side = static_cast<std::size_t>(cells) + 1;
    const std::size_t points = side * side * side;
    const std::string what = chargeName();
    // The lattice before goes only once the new one is known to fit.
    const std::uint64_t buffer = m_buffer ? 0 : bufferBytes(m_mode);
    // Only what this package's total counts of them is room: charges made
    // for an earlier package give nothing back to it.
    const std::uint64_t room = Core::MemoryTotal::getRoom();
    // What the old arrays hold is counted as available, since they are emptied before the new ones
    // are reserved. With 100 bytes held and 50 free, a need of 150 passes and one of 151 throws.
    const std::uint64_t held = (m_values.getMostBytes() - room) + (m_gradients.getMostBytes() - room) +
                               (m_coordinates.getMostBytes() - room) +
                               (m_buffer ? 0 : m_bufferCharge.getMostBytes() - room);
    const std::uint64_t needed = latticeBytes(m_resolution) + Core::ChargedArray<float>::bytesFor(side) + buffer;
    if (needed > held + room)
        throw std::runtime_error(Core::MemoryTotal::pastTheTotal(what, needed));
    // All three are emptied before any is reserved, so old and new storage are not charged side by
    // side.
    m_values.clear();
    m_gradients.clear();
    m_coordinates.clear();
    // Values and gradients are only reserved here and get their entries in ensureLattice. The
    // coordinates need their full length at once, because layOut writes them by index.
    m_values.reserve(points, what);
    m_gradients.reserve(points, what);
    m_coordinates.resize(side, what);
    m_cells = cells;
    m_cellCount = m_cells * m_cells * m_cells;
    // Set before chargeBuffer, which does nothing while the point count is 0, and before layOut,
    // which needs the cell count.
    m_pointCount = static_cast<std::int32_t>(points);
    chargeBuffer();
    layOut();
}

// Gives the field its zeroed entries on first use, so a grid that no ball has reached never fills
// them. Callers that index the arrays must come through here first.
void CubeGrid::ensureLattice() const
{
    if (!m_values.empty() || m_pointCount == 0)
        return;
    // Within the room the resolution reserved.
    m_values.assign(static_cast<std::size_t>(m_pointCount), 0.0f);
    m_gradients.assign(static_cast<std::size_t>(m_pointCount), Math::Vector3(0, 0, 0));
}

void CubeGrid::layOut()
{
    // Coordinates run from minus half the size to plus half: size 2 with 4 cells gives -1, -0.5,
    // 0, 0.5 and 1. One array serves all three axes.
    const float n = static_cast<float>(m_cells);
    for (std::int32_t i = 0; i <= m_cells; ++i)
        m_coordinates[static_cast<std::size_t>(i)] =
            (m_cells > 0 ? static_cast<float>(i) * m_size / n : 0.0f) - m_size * 0.5f;
    // Old values belong to the old positions, so they are zeroed; arrays not yet filled are empty
    // and stay so.
    std::fill(m_values.begin(), m_values.end(), 0.0f);
    std::fill(m_gradients.begin(), m_gradients.end(), Math::Vector3(0, 0, 0));
}

GridPoint CubeGrid::getPoint(std::int32_t index) const
{
    assert(index >= 0 && index < getPointCount());
    ensureLattice();
    const std::int32_t side = m_cells + 1;
    // Undoes index = (x * side + y) * side + z. With 2 cells an axis side is 3, and index 14 is x
    // 1, y 1, z 2.
    const std::int32_t x = index / (side * side), y = index / side % side, z = index % side;
    GridPoint point;
    point.position.set(pointCoordinate(x), pointCoordinate(y), pointCoordinate(z));
    point.gradient = m_gradients[static_cast<std::size_t>(index)];
    point.value = m_values[static_cast<std::size_t>(index)];
    const std::int32_t at[3] = {x, y, z};
    const std::int32_t stride[3] = {side * side, side, 1};
    for (int axis = 0; axis < 3; ++axis) {
        // Neighbours are stored as -x, +x, -y, +y, -z, +z, with -1 past the lattice. For index 14
        // of a 3-point side these are 5, 23, 11, 17, 13 and -1.
        point.neighbours[static_cast<std::size_t>(2 * axis)] = at[axis] > 0 ? index - stride[axis] : -1;
        point.neighbours[static_cast<std::size_t>(2 * axis + 1)] = at[axis] < m_cells ? index + stride[axis] : -1;
    }
    return point;
}

GridCell CubeGrid::getCell(std::int32_t index) const
{
    assert(index >= 0 && index < m_cellCount);
    const std::int32_t n = m_cells, side = n + 1;
    // Cells are counted with n to a side but their corners with n + 1. With n = 2, cell 3 is at
    // (0, 1, 1), its corner 0 is point 4 and its corner 6 is point 17.
    const std::int32_t x = index / (n * n), y = index / n % n, z = index % n;
    GridCell cell;
    for (std::size_t k = 0; k < 8; ++k)
        cell.corners[k] = ((x + kCornerX[k]) * side + y + kCornerY[k]) * side + z + kCornerZ[k];
    return cell;
}

void CubeGrid::setPoint(std::int32_t index, float value, const Math::Vector3& gradient)
{
    assert(index >= 0 && index < getPointCount());
    ensureLattice();
    m_values[static_cast<std::size_t>(index)] = value;
    m_gradients[static_cast<std::size_t>(index)] = gradient;
}

// Adds one ball to the field, visiting only the lattice points in the box around it. The centre is
// in world space and only the node's position is taken off, so the node's rotation and scale do
// not affect the field.
void CubeGrid::addBall(const Math::Vector3& centre, float strength, float radius)
{
    if (!isDrawable() || m_cells == 0 || !std::isfinite(m_size))
        return;
    const Math::Vector3 q = centre - getWorldPosition();
    const std::int32_t n = m_cells;
    const float half = static_cast<float>(n) / 2.0f;
    // Lattice steps per unit of length. A size of 0 makes this infinite, and the finite check on
    // the bounds then ends the call.
    const float inv = 1.0f / (m_size / static_cast<float>(n));
    // The box in lattice steps; every bound is range-checked before it
    // becomes an integer.
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // The lower bound is included and the upper one is not. With 8 cells over size 8, a ball
        // of radius 2 at the middle gives 2 and 7, so points 2 to 6 on each axis, 125 in all.
        lo[k] = std::floor((q[k] - radius) * inv + half);
        hi[k] = std::ceil((q[k] + radius) * inv + half) + 1.0f;
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]))
            return;
    }
    const float top = static_cast<float>(n);
    for (int k = 0; k < 3; ++k)
        if (lo[k] > top || hi[k] <= 0.0f)
            return;
    std::int32_t from[3], to[3];
    std::int64_t points = 1;
    for (int k = 0; k < 3; ++k) {
        from[k] = static_cast<std::int32_t>(std::max(lo[k], 0.0f));
        to[k] = static_cast<std::int32_t>(std::min(hi[k], top + 1.0f));
        points *= std::max(to[k] - from[k], 0);
    }
    // The budget is shared by all balls since the last preUpdate. A ball that would pass it is
    // left out whole and uses up nothing, so a smaller one after it can still fit.
    if (points > kMaxBallPoints - m_ballPoints)
        return;
    m_ballPoints += points;
    ensureLattice();

    const float third = radius / 3.0f;
    const float r2 = radius * radius;
    const std::size_t side = static_cast<std::size_t>(n) + 1;
    float* const values = m_values.data();
    Math::Vector3* const gradients = m_gradients.data();
    for (std::int32_t x = from[0]; x < to[0]; ++x) {
        const float ux = pointCoordinate(x) - q.x;
        for (std::int32_t y = from[1]; y < to[1]; ++y) {
            const float uy = pointCoordinate(y) - q.y;
            const std::size_t row = (static_cast<std::size_t>(x) * side + static_cast<std::size_t>(y)) * side;
            for (std::int32_t z = from[2]; z < to[2]; ++z) {
                const float uz = pointCoordinate(z) - q.z;
                const float d2 = ux * ux + uy * uy + uz * uz;
                const float d = std::sqrt(d2);
                float add;
                // The two pieces meet at a third of the radius: the inner gives 1 - 3/9 = 2/3 of
                // the strength and the outer 1.5 * (2/3)^2 = 2/3, with equal slopes. The sum is
                // the full strength at the centre and falls to 0 at the radius.
                if (d < third) {
                    add = strength * (1.0f - 3.0f * d2 / r2);
                } else if (d < radius) {
                    const float w = 1.0f - d / radius;
                    add = 1.5f * strength * w * w;
                } else {
                    continue;
                }
                const std::size_t i = row + static_cast<std::size_t>(z);
                values[i] += add;
                // The centre itself has no direction.
                if (d2 > 0.0f) {
                    // The added vector points away from the centre with length radius / d, for
                    // example 2 at half the radius. Near balls thus weigh most in the direction
                    // that becomes the normal.
                    const float g = radius / d2;
                    gradients[i].x += ux * g;
                    gradients[i].y += uy * g;
                    gradients[i].z += uz * g;
                }
            }
        }
    }
}

// Starts the grid's frame, so it has to run before the balls of that frame are added, or they
// would be faded with the old field. The new counter value is what makes the next render rebuild
// the vertices.
void CubeGrid::preUpdate(float)
{
    // Counted through unsigned arithmetic, because signed overflow would be undefined.
    m_frameCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_frameCounter) + 1u);
    m_ballPoints = 0;
    if (!isDrawable())
        return;
    const float dt = Rend::Renderer::instance ? static_cast<float>(Rend::Renderer::instance->getFrameTime()) : 0.0f;
    // A frame time of 0.1 and a decay of 0.9 leave 0.81 of the field. Without a renderer the time
    // is 0 and only the decay applies.
    const float f = (1.0f - dt) * m_decay;
    for (float& value : m_values)
        value *= f;
    for (Math::Vector3& gradient : m_gradients)
        gradient = gradient * f;
}

// Walks every cell, forms its case number from the eight corner values, places a vertex on each
// crossed edge and emits the case's triangles. Returns the number of vertices written, ending
// early when the capacity is reached.
std::int32_t CubeGrid::writeSurface(float* out, std::int32_t capacity) const
{
    const std::int32_t n = m_cells;
    // A field of zero lies wholly on one side of any level.
    if (n == 0 || m_values.empty())
        return 0;
    const CubeCaseTables& tables = cubeCaseTables();
    const std::size_t side = static_cast<std::size_t>(n) + 1;
    const std::size_t plane = side * side;
    const std::size_t offsets[8] = {0, 1, side + 1, side, plane, plane + 1, plane + side + 1, plane + side};
    const float iso = m_isoLevel;
    const float* const values = m_values.data();
    const Math::Vector3* const gradients = m_gradients.data();
    std::int32_t count = 0;
    float edgeVertex[12][kVertexFloats];
    for (std::int32_t x = 0; x < n; ++x)
        for (std::int32_t y = 0; y < n; ++y) {
            const std::size_t row = (static_cast<std::size_t>(x) * side + static_cast<std::size_t>(y)) * side;
            for (std::int32_t z = 0; z < n; ++z) {
                const std::size_t base = row + static_cast<std::size_t>(z);
                float v[8];
                int cube = 0;
                for (int k = 0; k < 8; ++k) {
                    v[k] = values[base + offsets[k]];
                    cube |= (iso > v[k] ? 1 : 0) << k;
                }
                const unsigned edges = tables.edges[static_cast<std::size_t>(cube)];
                // Cases 0 and 255, with all corners on one side, cross no edge.
                if (edges == 0)
                    continue;
                for (int e = 0; e < 12; ++e) {
                    if (!(edges & (1u << e)))
                        continue;
                    const int a = CubeCaseTables::kEdgeCorners[e][0], b = CubeCaseTables::kEdgeCorners[e][1];
                    // A crossed edge has one end below the level and the other not, so the two
                    // values differ and the divisor is not 0. With level 1 and end values 0.5 and
                    // 2.5, mu is 0.25.
                    const float mu = (iso - v[a]) / (v[b] - v[a]);
                    const float pa[3] = {pointCoordinate(x + kCornerX[a]), pointCoordinate(y + kCornerY[a]),
                                         pointCoordinate(z + kCornerZ[a])};
                    const float pb[3] = {pointCoordinate(x + kCornerX[b]), pointCoordinate(y + kCornerY[b]),
                                         pointCoordinate(z + kCornerZ[b])};
                    const Math::Vector3& ga = gradients[base + offsets[a]];
                    const Math::Vector3& gb = gradients[base + offsets[b]];
                    float* vertex = edgeVertex[e];
                    for (int k = 0; k < 3; ++k) {
                        vertex[k] = pa[k] + (pb[k] - pa[k]) * mu;
                        vertex[3 + k] = ga[k] + (gb[k] - ga[k]) * mu;
                    }
                }
                const auto& triangles = tables.triangles[static_cast<std::size_t>(cube)];
                for (std::size_t t = 0; triangles[t] >= 0; t += 3) {
                    // The comparison includes equality, so a capacity of 6 takes one triangle and
                    // not two.
                    if (count + 3 >= capacity)
                        return count;
                    // Wound to face the side below the level, as the normals do.
                    for (std::size_t corner : {t, t + 2, t + 1}) {
                        const float* vertex = edgeVertex[static_cast<std::size_t>(triangles[corner])];
                        std::copy(vertex, vertex + kVertexFloats, out);
                        out += kVertexFloats;
                    }
                    count += 3;
                }
            }
        }
    return count;
}

// Writes a cube of four-vertex faces around each lattice point strong enough to show, sized by its
// value, and returns the vertex count.
std::int32_t CubeGrid::writeCubes(float* out, std::int32_t capacity) const
{
    const std::int32_t n = m_cells;
    if (n == 0)
        return 0;
    ensureLattice();
    const float cell = m_size / static_cast<float>(n);
    const std::int32_t side = n + 1;
    const std::int32_t stride[3] = {side * side, side, 1};
    std::int32_t count = 0;
    // Advanced in the innermost loop header, so it stays in step with x, y and z even for points
    // that are skipped.
    std::int32_t index = 0;
    for (std::int32_t x = 0; x <= n; ++x)
        for (std::int32_t y = 0; y <= n; ++y)
            for (std::int32_t z = 0; z <= n; ++z, ++index) {
                // A whole cube of 24 vertices still fits.
                if (count >= capacity - 24)
                    return count;
                const float value = m_values[static_cast<std::size_t>(index)];
                float a = value / m_isoLevel;
                if (a < 0.05f)
                    continue;
                a = std::min(a, 1.0f);
                // The edge grows fast at first and levels off: half the level gives 0.75 of a
                // cell, and the full level or more gives a whole cell.
                const float edge = (1.0f - (1.0f - a) * (1.0f - a)) * cell;
                const float centre[3] = {pointCoordinate(x), pointCoordinate(y), pointCoordinate(z)};
                const std::int32_t at[3] = {x, y, z};
                for (int f = 0; f < 6; ++f) {
                    const int axis = f / 2;
                    const bool up = (f & 1) != 0;
                    const bool inside = up ? at[axis] < n : at[axis] > 0;
                    // A face between two points that are both above 1 is left out. With a level of
                    // 1 both cubes fill their cells there and the shared face lies inside the
                    // solid.
                    if (inside && value > 1.0f) {
                        const std::int32_t other = index + (up ? stride[axis] : -stride[axis]);
                        if (m_values[static_cast<std::size_t>(other)] > 1.0f)
                            continue;
                    }
                    const CubeFace& face = kCubeFaces[f];
                    for (const auto& corner : face.corners) {
                        for (int k = 0; k < 3; ++k) {
                            out[k] = centre[k] + corner[k] * edge;
                            out[3 + k] = face.normal[k];
                        }
                        out += kVertexFloats;
                    }
                    count += 4;
                }
            }
    return count;
}

bool CubeGrid::createBuffer()
{
    if (!GLEW_ARB_vertex_buffer_object)
        return false;
    const std::int32_t capacity = m_mode == 1 ? kCubeCapacity : kSurfaceCapacity;
    // Handed to the member only once its storage exists. Any failure leaves the member empty, so
    // the next render tries again.
    auto buffer = std::make_unique<Rend::BufferObject>();
    if (!buffer->create(kArrayTarget) || !buffer->bind())
        return false;
    // No data is passed, which only reserves the storage; the vertices are written later through a
    // mapping.
    const bool stored = buffer->setData(static_cast<std::size_t>(capacity) * kVertexBytes, nullptr, kDynamicDraw);
    buffer->unbind();
    if (!stored)
        return false;
    m_buffer = std::move(buffer);
    m_capacity = capacity;
    return true;
}

void CubeGrid::polygonize()
{
    if (!m_buffer || !m_buffer->bind())
        return;
    // If the mapping fails, the vertex count and the kind stay as they were and go on describing
    // the buffer's earlier contents.
    if (auto* out = static_cast<float*>(m_buffer->map(kWriteOnly))) {
        m_vertexCount = writeSurface(out, m_capacity);
        m_builtCubes = false;
        m_buffer->unmap();
    }
    m_buffer->unbind();
}

void CubeGrid::buildCubes()
{
    if (!m_buffer || !m_buffer->bind())
        return;
    if (auto* out = static_cast<float*>(m_buffer->map(kWriteOnly))) {
        m_vertexCount = writeCubes(out, m_capacity);
        // Records what the buffer holds, since the mode may change before the buffer is filled
        // again.
        m_builtCubes = true;
        m_buffer->unmap();
    }
    m_buffer->unbind();
}

void CubeGrid::render(Rend::Renderer& renderer)
{
    // Without a lattice nothing is built, and no buffer was charged.
    if (!m_material || m_pointCount == 0)
        return;
    if (!m_buffer && !createBuffer())
        return;
    // A grid drawn several times in one frame, for instance through a clone, builds its vertices
    // once.
    if (m_builtFrame != m_frameCounter) {
        m_builtFrame = m_frameCounter;
        if (m_mode == 1)
            buildCubes();
        else
            polygonize();
    }
    // The build functions unbind the buffer when they finish, so it is bound again for drawing.
    if (m_vertexCount == 0 || !m_buffer->bind())
        return;
    // The normals are interpolated gradients of any length.
    glEnable(GL_NORMALIZE);
    const auto stride = static_cast<GLsizei>(kVertexBytes);
    // With a buffer bound these pointers are byte offsets into it: positions start at 0 and
    // normals at 12, after three floats.
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(12));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    m_material->apply(renderer);
    // Chosen by what was last built and not by the mode, because quads and triangles group the
    // same vertices differently.
    if (m_builtCubes) {
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(m_vertexCount));
        renderer.addPrimitiveCount(static_cast<std::uint32_t>(m_vertexCount / 4));
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_vertexCount));
        renderer.addPrimitiveCount(static_cast<std::uint32_t>(m_vertexCount / 3));
    }
    m_material->restore(renderer);
    m_buffer->unbind();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void CubeGrid::read(std::istream& in)
{
    Node::read(in);
    Core::readI32(in, m_resolution);
    Core::readF32(in, m_size);
    Core::readF32(in, m_decay);
    Core::readF32(in, m_isoLevel);
    Core::readI32(in, m_mode);
    setShader(readMaterial(*this, in));
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), m_size / 2.0f));
    // Comes last because it needs the mode for the buffer's charge and the size for the
    // coordinates. The resolution member keeps the number as read, while the lattice uses a
    // clamped copy, so writing returns the stored number.
    allocate();
}

void CubeGrid::write(std::ostream& out) const
{
    // Only the settings are written; the field itself is not, so a grid that is read starts out
    // empty.
    Node::write(out);
    Core::writeI32(out, m_resolution);
    Core::writeF32(out, m_size);
    Core::writeF32(out, m_decay);
    Core::writeF32(out, m_isoLevel);
    Core::writeI32(out, m_mode);
    writeName(out, m_material);
}

}
