/*
 * Turns a grey-scale height image into a grid of vertices cut into square patches, and each frame
 * lists triangles whose density falls with a patch's distance from the camera. A build plans the
 * array sizes, fills and smooths the grid, then sets up the patches with their bounds, neighbours
 * and level distances. A frame picks the levels, lists the triangles and, when lit, sums the
 * normals, in that order because each step reads what the one before it stored. The same plan
 * gives the build, the reservations and the byte counts their sizes, so they agree. The grid can
 * also be written as a LightWave object.
 */
#include "sg/nodes/Terrain.h"

#include "efx/geometry/Frame.h"
#include "img/ImageManager.h"
#include "math/Scalar.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/NodeDrawing.h"
#include "sg/StreamFields.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace SG {

namespace {

const Math::Vector3 kFarAway(999999.0f, 999999.0f, 999999.0f);

// k for a patch size of 2^k + 1 with k = 1 to 8, else 0.
std::int32_t patchExponent(std::int32_t size)
{
    // A size of 9 gives 3 because 2^3 + 1 is 9, and 257 gives 8, the largest. A size of 8 or 10
    // matches no k, and plan turns the resulting 0 into an empty plan.
    for (std::int32_t k = 1; k <= 8; ++k)
        if (size == (1 << k) + 1)
            return k;
    return 0;
}

// Truncated toward zero, saturated at the ends; NaN gives 0.
std::int64_t truncatedI64(double value)
{
    // Only NaN differs from itself. It has to go first, since both limit tests below are false for
    // it and it would reach the cast.
    if (!(value == value))
        return 0;
    // Just under 2^63 (about 9.223e18), so a value that passes both tests fits the cast;
    // converting a double outside the integer's range is undefined behaviour.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Big-endian LightWave bytes, built in memory with the lengths filled in
// once each chunk is complete.
class LwoBytes {
public:
    // Copies exactly four characters, so an id must have at least that many.
    void tag(const char* id) { m_bytes.append(id, 4); }
    void u16(std::uint32_t v)
    {
        m_bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
        m_bytes.push_back(static_cast<char>(v & 0xFF));
    }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void f32(float v)
    {
        // Copied bit by bit, so the float goes out in the same high-byte-first order as the
        // integers.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void bytes(const char* data, std::size_t size) { m_bytes.append(data, size); }
    // A vertex or polygon number: two bytes up to 0xFEFF, else four with the
    // top byte 0xFF.
    void index(std::uint32_t v)
    {
        // 0xFEFF goes out as FE FF and 0xFF00 as FF 00 FF 00. A two-byte number never starts with
        // FF, which is how a reader tells the forms apart. The number must stay below 2^24, or the
        // addition spoils the top byte.
        if (v <= 0xFEFF)
            u16(v);
        else
            u32(v + 0xFF000000u);
    }
    // Opens a chunk (u32 length) or sub-chunk (u16); returns where its length goes.
    std::size_t open(const char* id, bool sub)
    {
        tag(id);
        // The zero written here only holds the place; the caller keeps the offset and hands it to
        // close with the same value of sub, inner chunks before the outer one.
        const std::size_t at = m_bytes.size();
        if (sub)
            u16(0);
        else
            u32(0);
        return at;
    }
    void close(std::size_t at, bool sub)
    {
        // The length counts neither the tag nor the length field itself.
        const std::size_t start = at + (sub ? 2 : 4);
        const std::size_t length = m_bytes.size() - start;
        patch(at, static_cast<std::uint32_t>(length), sub ? 2 : 4);
        // The pad byte comes after the length is stored, so a chunk does not count its own
        // padding, while an enclosing chunk closed later does.
        if (length % 2 != 0)
            m_bytes.push_back('\0');
    }
    void patch(std::size_t at, std::uint32_t v, int width)
    {
        // Overwrites bytes that already exist, highest first: with a width of 2 the shifts are 8
        // and then 0, and higher bits of the value are dropped.
        for (int i = 0; i < width; ++i)
            m_bytes[at + std::size_t(i)] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xFF);
    }
    const std::string& str() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

}

Terrain::Terrain() : m_rotationDelta(Math::degToRad(5.0f))
{
    setDrawable(true);
}

void Terrain::build(const Core::Ref<Img::Image2D>& image)
{
    if (image)
        buildGrid(image, false);
}

bool Terrain::rebuildInRoom()
{
    // Without an image there is nothing to build, which counts as success.
    if (!m_image)
        return true;
    const Plan planned = plan(m_image->getWidth(), m_patchSize);
    // All three arrays are checked before any is touched, so a refusal leaves the old grid whole.
    // Once they pass, the reservations in buildGrid ask for no more than is held.
    if (planned.vertices > m_vertices.capacity() || planned.patches > m_patches.capacity() ||
        planned.indices > m_indices.capacity())
        return false;
    buildGrid(m_image, true);
    return true;
}

Terrain::Plan Terrain::plan(std::int32_t width, std::int32_t patchSize)
{
    Plan planned;
    const std::int32_t k = patchExponent(patchSize);
    // The empty plan has zero vertices, which buildGrid takes as its sign to stop. A width of at
    // least 2 also keeps n - 1 below from being zero.
    if (k == 0 || width < 2)
        return planned;
    planned.stride = pixelStride(width, k);
    // For a width of 257, a stride of 1 and a patch size of 9, the side is 257, the step 8 and the
    // patches 32 a side. That makes 66049 vertices, 1024 patches and 1024 * 64 * 6 = 393216
    // indices.
    planned.side = (width - 1) / planned.stride + 1;
    const std::size_t n = std::size_t(planned.side);
    const std::size_t step = std::size_t(patchSize) - 1;
    // Rounds down: 256 vertices a side with a step of 8 give 255 / 8 = 31 patches, and the last 7
    // cells of each side get vertices but no triangles.
    const std::size_t patches = (n - 1) / step;
    planned.vertices = n * n;
    // Every patch at its finest level: a frame never grows them.
    planned.patches = patches * patches;
    planned.indices = patches * patches * step * step * 6;
    return planned;
}

void Terrain::buildGrid(const Core::Ref<Img::Image2D>& image, bool keepRoom)
{
    m_image = image;
    // All state is reset before the plan is tested, so the early return leaves an empty terrain
    // and not a mix of old and new. The far camera pose makes the next render with a camera start
    // afresh.
    m_lastCameraPosition = kFarAway;
    m_lastCameraRotation = kFarAway;
    m_gridSize = 0;
    m_pixelStride = 1;
    m_patchesPerSide = 0;
    m_levelDistances.clear();
    if (keepRoom) {
        m_indices.clearKeepingRoom();
        m_vertices.clearKeepingRoom();
        m_patches.clearKeepingRoom();
    } else {
        // Anew: other sizes give back the room of the old ones.
        m_indices.clear();
        m_vertices.clear();
        m_patches.clear();
        // roomBytesFor starts from this size, so a rebuild within the room held, even at another
        // patch size, leaves the charge unchanged.
        m_builtPatchSize = m_patchSize;
    }
    const std::int32_t k = patchExponent(m_patchSize);
    const std::int32_t width = image->getWidth();
    const Plan planned = plan(width, m_patchSize);
    if (planned.vertices == 0)
        return;
    const std::int32_t stride = planned.stride;
    const std::int32_t n = planned.side;
    m_gridSize = n;
    m_pixelStride = stride;

    const std::string what = chargeName();
    m_vertices.reserve(planned.vertices, what);
    m_patches.reserve(planned.patches, what);
    m_indices.reserve(planned.indices, what);
    const std::int32_t half = width / 2;
    const float inverse = 1.0f / static_cast<float>(width);
    // The outer index runs along x and the inner one along z, so the vertex (gi, gj) sits at gi *
    // n + gj. buildPatches and vertexIndex count on this layout.
    for (std::int32_t gi = 0; gi < n; ++gi)
        for (std::int32_t gj = 0; gj < n; ++gj) {
            // Positions and texture coordinates come from pixel numbers, not grid numbers, so a
            // wider stride spreads fewer vertices over the same extent.
            const std::int32_t i = gi * stride, j = gj * stride;
            const auto h = static_cast<float>(image->getGreyLevel(i, j));
            Vertex v;
            v.position.set(static_cast<float>(i - half) * m_scale.x, h * m_scale.y,
                           static_cast<float>(j - half) * m_scale.z);
            v.normal.set(0, 0, 0);
            v.texCoord = Math::Vector2(static_cast<float>(i) * inverse, static_cast<float>(j) * inverse);
            m_vertices.push_back(v);
        }

    const Math::Vector3 a(static_cast<float>((-width) / 2) * m_scale.x, 0.0f,
                          static_cast<float>((-width) / 2) * m_scale.z);
    const Math::Vector3 b(static_cast<float>(half) * m_scale.x, m_scale.y, static_cast<float>(half) * m_scale.z);
    setLocalBounds(Vis::BoundingSphere((a + b) * 0.5f, (b - a).length() / 2.0f));

    // In place and in list order: later values see the smoothed ones.
    const std::size_t total = m_vertices.size();
    const auto y = [this](std::size_t k2) -> float& { return m_vertices[k2].position.y; };
    // The vertex's own height is left out of its average. In the first pass a lone 8 at index 10
    // among zeros makes y(8) 2, y(9) 2.5 and y(10) 1.125. The first two and last two vertices of
    // the list have no full set of neighbours and are skipped; writing the bound as a sum avoids
    // unsigned wrap for a short list.
    for (int pass = 0; pass < 4; ++pass)
        for (std::size_t at = 2; at + 3 <= total; ++at)
            y(at) = (y(at - 2) + y(at - 1) + y(at + 1) + y(at + 2)) / 4.0f;
    const std::size_t side = std::size_t(n);
    // Averages the neighbours one x step before and after, so the first and last runs of side
    // vertices are left out of this pass.
    for (int pass = 0; pass < 4; ++pass)
        for (std::size_t at = side; at + side + 1 <= total; ++at)
            y(at) = (y(at - side) + y(at + side)) / 2.0f;

    // Both are set before buildPatches, which divides by the step and makes one distance per
    // level. A patch size of 9 gives a step of 8 and levels 0 to 2, the coarsest drawing two by
    // two quads of stride 4.
    m_step = m_patchSize - 1;
    m_levelCount = k;
    buildPatches();
}

std::int32_t Terrain::pixelStride(std::int32_t width, std::int32_t k)
{
    // The widest stride leaves one vertex, which fits.
    return static_cast<std::int32_t>(Math::smallestStride(width, [width, k](std::int64_t stride) {
        // Cells of that many pixels spanning the whole width, within the side.
        if (Math::stridedCount(std::int64_t(width) - 1, stride) >= kMaxGridSize)
            return false;
        const std::int64_t n = Math::stridedCount(width, stride);
        // Quads at the coarsest level, two by two a patch.
        const std::int64_t coarse = k >= 1 && k < 31 ? 2 * ((n - 1) >> k) : 0;
        return coarse * coarse <= kMaxFrameQuads;
    }));
}

std::uint64_t Terrain::bytesFor(std::int32_t width, std::int32_t patchSize)
{
    const Plan planned = plan(width, patchSize);
    return Core::ChargedArray<Vertex>::bytesFor(planned.vertices) +
           Core::ChargedArray<TerrainPatch>::bytesFor(planned.patches) +
           Core::ChargedArray<std::uint32_t>::bytesFor(planned.indices);
}

std::uint64_t Terrain::chargedBytes() const
{
    return roomBytesFor({});
}

std::uint64_t Terrain::roomBytesFor(const std::vector<std::int32_t>& patchSizes) const
{
    if (!m_image)
        return 0;
    // Uses the size built, not m_patchSize, which a setter may have changed without a build.
    Plan most = plan(m_image->getWidth(), m_builtPatchSize);
    for (const std::int32_t patchSize : patchSizes) {
        const Plan planned = plan(m_image->getWidth(), patchSize);
        // Each array takes its own maximum, as different patch sizes can lead in different arrays:
        // small patches, for one, make more patch records.
        most.vertices = std::max(most.vertices, planned.vertices);
        most.patches = std::max(most.patches, planned.patches);
        most.indices = std::max(most.indices, planned.indices);
    }
    return Core::ChargedArray<Vertex>::bytesFor(most.vertices) + Core::ChargedArray<TerrainPatch>::bytesFor(most.patches) +
           Core::ChargedArray<std::uint32_t>::bytesFor(most.indices);
}

void Terrain::reserveRoomFor(std::int32_t patchSize)
{
    if (!m_image)
        return;
    const Plan planned = plan(m_image->getWidth(), patchSize);
    const std::string what = chargeName();
    m_vertices.reserve(planned.vertices, what);
    m_patches.reserve(planned.patches, what);
    m_indices.reserve(planned.indices, what);
}

void Terrain::describeLowered(std::vector<std::string>& lowered) const
{
    if (m_pixelStride > 1)
        lowered.push_back("the height image sampled at every " + EFX::Frame::ordinal(m_pixelStride) + " pixel");
}

void Terrain::buildPatches()
{
    const std::int32_t n = m_gridSize;
    m_patchesPerSide = (n - 1) / m_step;
    const std::int32_t p = m_patchesPerSide;
    // Made at full size before the loop takes addresses for the neighbour links, as growing the
    // array meanwhile would move the patches.
    m_patches.assign(std::size_t(p) * std::size_t(p), TerrainPatch());
    for (std::int32_t r = 0; r < p; ++r)
        for (std::int32_t s = 0; s < p; ++s) {
            // Here r counts along z and s along x, so the row links lead to neighbours in z and
            // the column links to neighbours in x.
            TerrainPatch& patch = m_patches[std::size_t(r * p + s)];
            Math::Vector3 min(999999.0f, 999999.0f, 999999.0f), max(-999999.0f, -999999.0f, -999999.0f);
            for (std::int32_t i = s * m_step; i < (s + 1) * m_step; ++i)
                for (std::int32_t j = r * m_step; j < (r + 1) * m_step; ++j) {
                    // These heights are already smoothed, since buildGrid calls this method last;
                    // bounds taken earlier would fit other heights.
                    const Math::Vector3& q = m_vertices[std::size_t(i) * std::size_t(n) + std::size_t(j)].position;
                    min.set(std::min(min.x, q.x), std::min(min.y, q.y), std::min(min.z, q.z));
                    max.set(std::max(max.x, q.x), std::max(max.y, q.y), std::max(max.z, q.z));
                }
            patch.bounds.set((min + max) * 0.5f, 0.6f * (max - min).length());
            patch.previousRow = r > 0 ? &m_patches[std::size_t((r - 1) * p + s)] : nullptr;
            patch.nextRow = r + 1 < p ? &m_patches[std::size_t((r + 1) * p + s)] : nullptr;
            patch.previousColumn = s > 0 ? &m_patches[std::size_t(r * p + s - 1)] : nullptr;
            patch.nextColumn = s + 1 < p ? &m_patches[std::size_t(r * p + s + 1)] : nullptr;
        }
    // In double: the squares overflow 32 bits for large patches and scales.
    // Cells m_pixelStride pixels wide keep the distances of their extent.
    const double stride = m_pixelStride;
    const double base = static_cast<double>(m_patchSize) * static_cast<double>(m_patchSize) *
                        static_cast<double>(m_scale.x) * static_cast<double>(m_scale.z) * stride * stride;
    for (std::int32_t level = 0; level < m_levelCount; ++level) {
        // The integer division gives factors 1, 2, 4, 5, 7 for levels 0 to 4. With a patch size of
        // 9, unit scale and a stride of 1 the base is 81, so the three squared distances are 81,
        // 324 and 1296.
        const double m = level + level / 2 + 1;
        m_levelDistances.push_back(truncatedI64(base * m * m));
    }
}

void Terrain::updateLevels(const Vis::Frustum& frustum, const Math::Vector3& eye)
{
    for (TerrainPatch& patch : m_patches) {
        if (!patch.bounds.isVisible(frustum)) {
            // buildIndices skips a patch at -1, and vertexIndex never takes it for a coarser
            // neighbour, as -1 exceeds no level.
            patch.level = -1;
            continue;
        }
        const Math::Vector3 d = eye - patch.bounds.center();
        const auto x = static_cast<double>(d.x), y = static_cast<double>(d.y), z = static_cast<double>(d.z);
        // Squared and truncated as the level distances are, so the two compare directly without a
        // root.
        const std::int64_t d2 = truncatedI64(x * x + y * y + z * z);
        patch.level = 0;
        // Runs from the coarsest level down, so the largest distance reached wins. With distances
        // 81, 324 and 1296, a squared distance of 400 gives level 1, and anything below 324 stays
        // at level 0.
        for (std::int32_t level = m_levelCount - 1; level >= 0; --level)
            if (std::size_t(level) < m_levelDistances.size() && d2 >= m_levelDistances[std::size_t(level)]) {
                patch.level = level;
                break;
            }
    }
}

std::uint32_t Terrain::vertexIndex(std::int32_t r, std::int32_t s, std::int32_t x, std::int32_t z) const
{
    const std::int32_t p = m_patchesPerSide;
    const TerrainPatch& patch = m_patches[std::size_t(r * p + s)];
    const std::int32_t level = patch.level;
    // Closes cracks: a border vertex that a coarser neighbour lacks is moved down to the last one
    // it has. Beside a level 2 neighbour, 5 becomes 5 - 5 % 4 = 4. Only the finer side moves, so
    // every patch must have its level before any triangle is listed.
    const auto snap = [level](const TerrainPatch* neighbour, std::int32_t& value) {
        if (neighbour && neighbour->level > level)
            value -= value % (1 << neighbour->level);
    };
    if (z == 0)
        snap(patch.previousRow, x);
    else if (z == m_step)
        snap(patch.nextRow, x);
    // x may just have been snapped to 0, but then z is 0 or the full step, both multiples of every
    // neighbour's stride, so this second snap changes nothing there.
    if (x == 0)
        snap(patch.previousColumn, z);
    else if (x == m_step)
        snap(patch.nextColumn, z);
    if (z >= m_patchSize)
        z = m_step;
    if (x >= m_patchSize)
        x = m_step;
    // On a grid of 257 with a step of 8, patch r = 1, s = 2 at x = 3, z = 4 gives (16 + 3) * 257 +
    // 12 = 4895.
    return static_cast<std::uint32_t>((s * m_step + x) * m_gridSize + (r * m_step + z));
}

void Terrain::buildIndices()
{
    // Keeps the room reserved for the finest level, so the inserts below need no allocation during
    // a frame.
    m_indices.clearKeepingRoom();
    const std::int32_t p = m_patchesPerSide;
    for (std::int32_t r = 0; r < p; ++r)
        for (std::int32_t s = 0; s < p; ++s) {
            const std::int32_t level = m_patches[std::size_t(r * p + s)].level;
            if (level < 0)
                continue;
            const std::int32_t w = 1 << level;
            std::int32_t x = 0, z = 0;
            while (z < m_step) {
                const std::uint32_t a = vertexIndex(r, s, x, z), b = vertexIndex(r, s, x + w, z),
                                    c = vertexIndex(r, s, x + w, z + w), d = vertexIndex(r, s, x, z + w);
                // Both triangles share the diagonal from a to c and the same winding, which with
                // positive scales makes the cross product in computeNormals point up. Snapped
                // corners may coincide, leaving a triangle without area.
                m_indices.insert(m_indices.end(), {a, d, c, c, b, a});
                x += w;
                // A stride that does not divide the step still ends the row.
                if (x >= m_step) {
                    x = 0;
                    z += w;
                }
            }
        }
}

void Terrain::computeNormals()
{
    for (Vertex& v : m_vertices)
        v.normal.set(0, 0, 0);
    for (std::size_t k = 0; k + 2 < m_indices.size(); k += 3) {
        Vertex& v0 = m_vertices[m_indices[k]];
        Vertex& v1 = m_vertices[m_indices[k + 1]];
        Vertex& v2 = m_vertices[m_indices[k + 2]];
        // Left unnormalised: its length is twice the triangle's area, so large faces weigh more in
        // a shared vertex's normal, and collapsed border triangles add nothing.
        const Math::Vector3 face = (v1.position - v0.position).cross(v2.position - v0.position);
        v0.normal += face;
        v1.normal += face;
        v2.normal += face;
    }
    for (Vertex& v : m_vertices)
        v.normal.normalize();
}

void Terrain::render(Rend::Renderer& renderer)
{
    if (m_vertices.empty() || !m_material)
        return;
    // Without a camera the stored triangles are drawn as they are.
    if (const Rend::SceneCamera* camera = renderer.getCamera()) {
        const Math::Vector3 dp = camera->getWorldPosition() - m_lastCameraPosition;
        const Math::Vector3 dr = camera->getWorldRotation() - m_lastCameraRotation;
        // Each axis is tested alone, so with a delta of 5 a move of (4, 4, 4) keeps the present
        // triangles.
        if (std::fabs(dp.x) > m_movementDelta || std::fabs(dp.y) > m_movementDelta ||
            std::fabs(dp.z) > m_movementDelta || std::fabs(dr.x) > m_rotationDelta) {
            updateLevels(renderer.getFrustum(), camera->getWorldPosition());
            buildIndices();
            if (isLit())
                computeNormals();
            // Stored only after an update, so small moves add up until together they pass a delta.
            m_lastCameraPosition = camera->getWorldPosition();
            m_lastCameraRotation = camera->getWorldRotation();
        }
    }
    if (!m_indices.empty())
        drawTerrain(renderer, *this);
}

bool Terrain::saveLWO(const std::string& path) const
{
    LwoBytes lwo;
    lwo.tag("FORM");
    lwo.u32(0);
    lwo.tag("LWO2");
    std::size_t at = lwo.open("TAGS", false);
    lwo.bytes("Default", 8);
    lwo.close(at, false);
    at = lwo.open("LAYR", false);
    lwo.u16(0);
    lwo.u16(0);
    for (int i = 0; i < 3; ++i)
        lwo.f32(0.0f);
    // The literal holds the written zero and its implied terminator, so two bytes can be taken
    // from it.
    lwo.bytes("\0", 2);
    lwo.close(at, false);
    // In LightWave's left-handed axes, as the import reads them: z and
    // every triangle's order turned round.
    at = lwo.open("PNTS", false);
    for (const Vertex& v : m_vertices) {
        lwo.f32(v.position.x);
        lwo.f32(v.position.y);
        lwo.f32(-v.position.z);
    }
    lwo.close(at, false);
    // Saves the triangle list as it stands, at the levels of its last rebuild; after a build and
    // before any update it is empty.
    const std::size_t triangles = m_indices.size() / 3;
    at = lwo.open("POLS", false);
    lwo.tag("FACE");
    for (std::size_t t = 0; t < triangles; ++t) {
        lwo.u16(3);
        for (std::size_t c = 3; c-- > 0;)
            lwo.index(m_indices[3 * t + c]);
    }
    lwo.close(at, false);
    at = lwo.open("PTAG", false);
    lwo.tag("SURF");
    // Gives every triangle tag 0, the "Default" entry of TAGS, which is also the name of the
    // surface written below.
    for (std::size_t t = 0; t < triangles; ++t) {
        lwo.index(static_cast<std::uint32_t>(t));
        lwo.u16(0);
    }
    lwo.close(at, false);
    at = lwo.open("SURF", false);
    lwo.bytes("Default", 8);
    lwo.bytes("\0", 2);
    std::size_t sub = lwo.open("COLR", true);
    for (int i = 0; i < 3; ++i)
        lwo.f32(0.78f);
    lwo.u16(0);
    lwo.close(sub, true);
    sub = lwo.open("DIFF", true);
    lwo.f32(1.0f);
    lwo.u16(0);
    lwo.close(sub, true);
    lwo.close(at, false);
    LwoBytes form = lwo;
    // The total is known only now. It goes into bytes 4 to 7 and leaves out the first eight, the
    // FORM tag and the length itself.
    form.patch(4, static_cast<std::uint32_t>(lwo.size() - 8), 4);

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(form.str().data(), static_cast<std::streamsize>(form.size()));
    // Closed before the test, so that a failure while flushing the last bytes also returns false.
    file.close();
    return !file.fail();
}

void Terrain::read(std::istream& in)
{
    Node::read(in);
    Core::readI32(in, m_patchSize);
    // Read to keep the stream in step with write; a build that makes a grid replaces it with the k
    // of the patch size.
    Core::readI32(in, m_levelCount);
    readVector3(in, m_scale);
    setShader(readMaterial(*this, in));
    const std::string name = Core::readString(in);
    // A name that belongs to another kind of image fails the cast and is reported like a missing
    // one.
    const Core::Ref<Img::Image2D> image(dynamic_cast<Img::Image2D*>(Img::ImageManager::instance().find(name).get()));
    if (!image)
        reportMissingName(this, "2-D image", name);
    // Comes last because the build uses the patch size and scale read above.
    build(image);
}

void Terrain::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeI32(out, m_patchSize);
    Core::writeI32(out, m_levelCount);
    writeVector3(out, m_scale);
    writeName(out, m_material);
    writeName(out, m_image);
}

}
