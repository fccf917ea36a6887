#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "rend/BufferObject.h"
#include "rend/Shader.h"
#include "sg/Node.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace Rend {
class Renderer;
}

namespace SG {

// One lattice point as the grid reports it: neighbour links are point
// indices in the order -x, +x, -y, +y, -z, +z, -1 outside the lattice.
struct GridPoint {
    Math::Vector3 position{0, 0, 0};
    Math::Vector3 gradient{0, 0, 0};
    float value = 0.0f;
    std::array<std::int32_t, 6> neighbours{};
};

// The point indices of one cell's corners c0 ... c7; with (X, Y, Z) the
// lowest corner: (X,Y,Z) (X,Y,Z+1) (X,Y+1,Z+1) (X,Y+1,Z) and the same at X+1.
struct GridCell {
    std::array<std::int32_t, 8> corners{};
};

// The marching-cubes tables of that corner and edge numbering. Bit k of a
// case is corner k below the iso level; edges[case] has bit e set exactly
// when the corners of edge e lie on different sides, and triangles[case]
// lists up to five triangles as edge numbers, -1 after the last. The
// triangles are built from the corner signs with one rule for every face
// whose diagonal corners agree (the corners below the level stay apart), so
// neighbouring cells always meet without a crack. Triangles in table order
// face the side above the level.
struct CubeCaseTables {
    static constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::array<std::uint16_t, 256> edges{};
    std::array<std::array<std::int8_t, 16>, 256> triangles{};
};
const CubeCaseTables& cubeCaseTables();

// A scalar field on a cubic lattice of (n + 1)^3 points spanning `size`
// about the node's origin. Each update the field fades by the decay, the
// metaballs naming the grid add to it, and the first render after it turns
// it into geometry in a dynamic vertex buffer of 24-byte vertices
// (position, normal): an iso-surface by marching cubes, or in mode 1 one
// cube per point sized by its value. Drawable.
class CubeGrid : public Node {
public:
    static constexpr std::int32_t kMaxResolution = 128;
    // Each ball adds to every point of its box, some 5 ns a point: a ball
    // that would take the points the balls of one update touch past this
    // adds nothing, so that the balls cost at most some 20 ms an update,
    // as many as one full lattice of the largest resolution.
    static constexpr std::int64_t kMaxBallPoints = std::int64_t(kMaxResolution + 1) * (kMaxResolution + 1) *
                                                   (kMaxResolution + 1);
    // Vertices the buffer holds for cubes and for marching cubes.
    static constexpr std::int32_t kCubeCapacity = 65536;
    static constexpr std::int32_t kSurfaceCapacity = 49152;
    static constexpr std::size_t kVertexFloats = 6;

    CubeGrid();
    ~CubeGrid() override;

    // A material marks the node transparent when it blends and clears the
    // mark otherwise; an empty one leaves the mark.
    void setShader(const Core::Ref<Rend::Shader>& material);
    const Core::Ref<Rend::Shader>& getShader() const { return m_material; }
    // Clamped to 1..128. The lattice and the vertex buffer count against
    // the package's memory total at once (throws past it, naming the grid)
    // but the lattice is filled only when first used, so that reading a grid
    // costs no fill. A grid made and not yet sized holds nothing.
    void setResolution(std::int32_t n);
    // The stored value, which a stream may hold outside 1..128.
    std::int32_t getResolution() const { return m_resolution; }
    // Cells along a side of the lattice in use: the resolution clamped to 0..128.
    std::int32_t getCellsPerSide() const { return m_cells; }
    // Bounds of radius size / 2; the lattice is laid out again (field cleared).
    void setSize(float size);
    float getSize() const { return m_size; }
    void setDecay(float decay) { m_decay = decay; }
    float getDecay() const { return m_decay; }
    void setIsoLevel(float level) { m_isoLevel = level; }
    float getIsoLevel() const { return m_isoLevel; }
    // 1 builds cubes; any other mode builds marching cubes. Before the
    // buffer is made the room of a sized grid's buffer is charged anew.
    void setMode(std::int32_t mode);
    std::int32_t getMode() const { return m_mode; }

    std::int32_t getPointCount() const { return m_pointCount; }
    // Whether the lattice's memory was filled: not before balls, points or a build need it.
    bool isLatticeFilled() const { return !m_values.empty(); }
    std::int32_t getCellCount() const { return m_cellCount; }
    // index below getPointCount() / getCellCount().
    GridPoint getPoint(std::int32_t index) const;
    GridCell getCell(std::int32_t index) const;
    void setPoint(std::int32_t index, float value, const Math::Vector3& gradient);

    // Adds one ball's falloff, s (1 - 3 d^2 / r^2) inside r / 3 and
    // 1.5 s (1 - d / r)^2 out to r, to the points of its box; the gradient
    // gains u r / d^2 (none at the centre). The centre is in world space,
    // relative to the grid's world position without its rotation and scale.
    // Nothing while undrawable, nor for a non-finite centre, radius or size,
    // nor past kMaxBallPoints.
    void addBall(const Math::Vector3& centre, float strength, float radius);

    // Counts the frame and fades the field by (1 - frame time) decay; the
    // balls' points start again from none.
    void preUpdate(float t) override;
    // Builds once per update, then draws what was built with the material;
    // nothing before the grid is sized.
    void render(Rend::Renderer& renderer) override;

    // The builds into the buffer; a buffer that cannot be mapped keeps the
    // previous geometry.
    void polygonize();
    void buildCubes();
    // The same builds into memory of `capacity` vertices; the vertex count.
    std::int32_t writeSurface(float* out, std::int32_t capacity) const;
    std::int32_t writeCubes(float* out, std::int32_t capacity) const;

    std::int32_t getVertexCount() const { return m_vertexCount; }
    std::int32_t getCapacity() const { return m_capacity; }
    std::int32_t getFrameCounter() const { return m_frameCounter; }
    Rend::BufferObject* getBuffer() const { return m_buffer.get(); }

    // The node record, resolution, size, decay, iso level, mode (stored as
    // read), then the material's name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // The lattice's values and gradients at a resolution (clamped as read).
    static std::uint64_t latticeBytes(std::int32_t resolution);
    // The vertex buffer's bytes in a mode.
    static std::uint64_t bufferBytes(std::int32_t mode);
    // The lattice and its coordinates, charged when the resolution is set or
    // read, and the vertex buffer the first render makes, charged with them;
    // none before.
    std::uint64_t chargedBytes() const override;

private:
    void allocate();
    void chargeBuffer();
    void layOut();
    // Fills the lattice on first use; a lattice not yet filled reads as zero.
    void ensureLattice() const;
    bool createBuffer();
    float pointCoordinate(std::int32_t i) const { return m_coordinates[static_cast<std::size_t>(i)]; }

    std::int32_t m_mode = 1;
    std::int32_t m_resolution = 0;
    float m_size = 1.0f;
    float m_decay = 0.0f;
    float m_isoLevel = 1.0f;
    // The lattice in flat arrays, point (x, y, z) at (x (n + 1) + y) (n + 1) + z:
    // the per-frame passes stream through values alone where they can.
    std::int32_t m_cells = 0;
    std::int32_t m_cellCount = 0;
    std::int32_t m_pointCount = 0;
    // Their room is reserved and charged with the resolution, filled on
    // first use.
    mutable Core::ChargedArray<float> m_values;
    mutable Core::ChargedArray<Math::Vector3> m_gradients;
    // x size / n - size / 2 for x = 0 ... n.
    Core::ChargedArray<float> m_coordinates;
    Core::Ref<Rend::Shader> m_material;
    std::int32_t m_vertexCount = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_builtFrame = 0;
    // Points the balls touched since the last update.
    std::int64_t m_ballPoints = 0;
    std::int32_t m_frameCounter = 0;
    // Whether the geometry in the buffer is cubes (quads) or triangles.
    bool m_builtCubes = false;
    std::unique_ptr<Rend::BufferObject> m_buffer;
    Core::MemoryCharge m_bufferCharge;
};

using CubeGridCreator = Core::TypedCreator<CubeGrid>;

}
