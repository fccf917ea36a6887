#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "img/Image.h"
#include "math/Vector3.h"
#include "rend/Shader.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "vis/BoundingSphere.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// One square patch of the terrain grid and its detail level: -1 outside the
// view, else L for a vertex stride of 2^L. Neighbours point into the same
// vector (null at the border).
struct TerrainPatch {
    std::int32_t level = 0;
    Vis::BoundingSphere bounds;
    TerrainPatch* previousRow = nullptr;
    TerrainPatch* nextRow = nullptr;
    TerrainPatch* previousColumn = nullptr;
    TerrainPatch* nextColumn = nullptr;
};

// A landscape of one vertex per pixel of a grey-scale height image, drawn
// in square patches whose vertex stride follows their distance to the
// camera, the borders to coarser patches stitched. The triangle list is
// rebuilt only when the camera moved or turned beyond the deltas. Drawable.
class Terrain : public Node {
public:
    // A build (which a terrain controller repeats whenever its variables
    // change) smooths every vertex eight times, some 40 ns a vertex: a
    // height image wider than this is sampled at the smallest pixel stride
    // that fits, its cells that much larger over the same extent.
    static constexpr std::int32_t kMaxGridSize = 1025;
    // A moving camera rebuilds every triangle, its normals and the draw
    // call's vertex range. Only the patches near the camera are finer than
    // the coarsest level, so the build's stride keeps the whole grid at
    // its coarsest level within this many quads.
    static constexpr std::int64_t kMaxFrameQuads = std::int64_t(1) << 18;

    Terrain();

    // Grid, patches and level distances from the image (its width is the
    // grid side, one vertex a pixel within the budgets). Nothing with an
    // empty image; with an image narrower than 2, or a patch size other than
    // 2^k + 1 (k = 1 to 8), the terrain is left without grid. Clears the triangle
    // list, so the next render rebuilds levels, triangles and normals.
    void build(const Core::Ref<Img::Image2D>& image);
    // The same build from the height image held, at the present scale and
    // patch size, within the room the arrays hold, so that nothing is
    // charged; false, and the terrain left as it was, when the sizes need
    // more.
    bool rebuildInRoom();
    // Room, kept with the grid as it is, for a build at another patch size:
    // what a terrain controller will ask of its frames, charged when linked.
    void reserveRoomFor(std::int32_t patchSize);

    void setShader(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    const Core::Ref<Rend::Shader>& getShader() const { return m_material; }
    Core::Ref<Img::Image2D> getHeightImage() const { return m_image; }
    // The setters take effect at the next build.
    std::int32_t getPatchSize() const { return m_patchSize; }
    void setPatchSize(std::int32_t size) { m_patchSize = size; }
    const Math::Vector3& getScale() const { return m_scale; }
    void setScale(const Math::Vector3& scale) { m_scale = scale; }
    // World units and radians of heading; take effect at the next render.
    void setMovementDelta(float delta) { m_movementDelta = delta; }
    void setRotationDelta(float delta) { m_rotationDelta = delta; }

    std::int32_t getLevelCount() const { return m_levelCount; }
    // Vertices along a side of the grid built; pixels between two of them.
    std::int32_t getGridSize() const { return m_gridSize; }
    std::int32_t getPixelStride() const { return m_pixelStride; }
    std::int32_t getPatchesPerSide() const { return m_patchesPerSide; }
    const std::vector<TerrainPatch>& getPatches() const { return m_patches; }
    // Squared distances from which a patch takes each level.
    const std::vector<std::int64_t>& getLevelDistances() const { return m_levelDistances; }
    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices; }

    // Nothing without vertices or material. With a current camera that moved
    // or turned (heading only) strictly beyond the deltas since the last
    // update: levels, triangles and, when lit, normals anew. Then
    // drawTerrain when there are triangles.
    void render(Rend::Renderer& renderer) override;

    // Levels from the frustum and camera position, compared as they are
    // (the node's transform is not applied).
    void updateLevels(const Vis::Frustum& frustum, const Math::Vector3& eye);
    void buildIndices();
    void computeNormals();

    // The vertices and current triangles as a LightWave object at a path the
    // caller chose; false when the file cannot be written.
    bool saveLWO(const std::string& path) const;

    // The node record, patch size, level count, scale, the material's and
    // the height image's names; reading builds from the image.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    // What reading makes of its grid, patches and indices: bytesFor its
    // image and the patch size it was built at. The room a terrain
    // controller's link reserves beside is the controller's charge.
    std::uint64_t chargedBytes() const override;
    // The room for builds at the patch size it was built at and at each of
    // `patchSizes` (per array the largest): what the arrays hold once the
    // controllers that ask those sizes are linked.
    std::uint64_t roomBytesFor(const std::vector<std::int32_t>& patchSizes) const;
    // What reading makes of a height image `width` pixels wide at a patch
    // size: the grid, its patches, and room for the indices of every patch
    // at its finest level.
    static std::uint64_t bytesFor(std::int32_t width, std::int32_t patchSize);

    // The smallest pixel stride that keeps an image of that width within
    // the budgets at a patch size of 2^k + 1.
    static std::int32_t pixelStride(std::int32_t width, std::int32_t k);

private:
    // What a build makes of a height image `width` pixels wide.
    struct Plan {
        std::int32_t stride = 1;
        std::int32_t side = 0;
        std::size_t vertices = 0;
        std::size_t patches = 0;
        std::size_t indices = 0;
    };
    static Plan plan(std::int32_t width, std::int32_t patchSize);
    void buildGrid(const Core::Ref<Img::Image2D>& image, bool keepRoom);
    void buildPatches();
    std::uint32_t vertexIndex(std::int32_t r, std::int32_t s, std::int32_t x, std::int32_t z) const;

    std::int32_t m_patchSize = 9;
    // The patch size of the last build that made the room anew.
    std::int32_t m_builtPatchSize = 0;
    std::int32_t m_step = 8;
    std::int32_t m_levelCount = 8;
    std::int32_t m_gridSize = 0;
    std::int32_t m_pixelStride = 1;
    Math::Vector3 m_scale{1.0f, 32.0f / 255.0f, 1.0f};
    Core::ChargedArray<TerrainPatch> m_patches;
    Core::ChargedArray<Vertex> m_vertices;
    Core::ChargedArray<std::uint32_t> m_indices;
    std::int32_t m_patchesPerSide = 0;
    std::vector<std::int64_t> m_levelDistances;
    Core::Ref<Rend::Shader> m_material;
    Core::Ref<Img::Image2D> m_image;
    // Far from any camera, so the first render updates.
    Math::Vector3 m_lastCameraPosition{999999.0f, 999999.0f, 999999.0f};
    Math::Vector3 m_lastCameraRotation{999999.0f, 999999.0f, 999999.0f};
    float m_movementDelta = 5.0f;
    float m_rotationDelta;
};

using TerrainCreator = Core::TypedCreator<Terrain>;

}
