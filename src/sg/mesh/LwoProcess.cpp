/*
 * Completes a layer whose points, polygons, maps and tags are already filled in, so that it holds
 * normals, surface and texture links, triangles, bounds and a draw order. processLayer runs the
 * steps in place, and their order matters. The index check comes first because later steps
 * subscript points, polygons and tags without testing. Tags then give the surfaces by which faces
 * are grouped, the groups drive the generation and linking of texture maps, and triangles inherit
 * the finished links. The surface list is shared state: it can gain a "Default" entry, and its
 * image blocks receive the names of generated maps.
 */
#include "sg/mesh/LwoProcess.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace SG {

namespace LwoProcess {

namespace {

constexpr LwoId kFace = lwoId("FACE");
constexpr LwoId kImageMap = lwoId("IMAP");
constexpr LwoId kSurfaceTag = lwoId("SURF");
constexpr LwoId kSmoothingTag = lwoId("SMGP");
constexpr LwoId kPartTag = lwoId("PART");
constexpr LwoId kTextureMap = lwoId("TXUV");

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// Names of the generated maps by projection code 1 to 4.
constexpr const char* kGeneratedNames[] = {"planar_uv_", "cubic_uv_", "cylinder_uv_", "sphere_uv_"};
constexpr std::uint16_t kPlanar = 1;
constexpr std::uint16_t kCubic = 2;
constexpr std::uint16_t kCylindrical = 3;
constexpr std::uint16_t kSpherical = 4;
// kSpherical is the highest code, so each code that projectedBlock accepts has a name and
// projection - 1 stays inside the array.
static_assert(sizeof kGeneratedNames / sizeof kGeneratedNames[0] == kSpherical);

struct Uv {
    float u = 0.0f;
    float v = 0.0f;
};

// Polygons of another type stay in the layer and pass through triangulate, but get no computed
// normal, no fallback surface and no vertex map link.
bool isFace(const LwoPolygon& polygon) { return polygon.type == kFace; }

// Map entries and polygon tags that name a missing point, polygon or tag
// are dropped; a polygon that names a missing point rejects the layer.
bool checkIndices(LwoLayer& layer, std::size_t tagCount)
{
    const std::size_t points = layer.points.count();
    const std::size_t polygons = layer.polygons.size();
    // This test comes before anything is dropped, so a rejected layer is left as it was.
    for (const LwoCorner& corner : layer.corners)
        if (corner.point >= points)
            return false;
    for (LwoVertexMap& map : layer.vertexMaps) {
        // Compacts in place. kept never runs ahead of i, so no entry is overwritten before it has
        // been read. With three points, dimension 2 and map points {0, 9, 2}, entry 1 is dropped,
        // entry 2 moves to slot 1 and its values go from 4..5 to 2..3; the arrays then shrink to 2
        // and 4.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < map.count(); ++i) {
            if (map.points[i] >= points)
                continue;
            map.points[kept] = map.points[i];
            std::copy_n(map.values.begin() + std::ptrdiff_t(i * map.dimension), map.dimension,
                        map.values.begin() + std::ptrdiff_t(kept * map.dimension));
            ++kept;
        }
        map.points.resize(kept);
        map.values.resize(kept * map.dimension);
    }
    // remove_if keeps the survivors in order, which linkPolygonEntries needs: for one corner the
    // later entry wins.
    for (LwoPolygonMap& map : layer.polygonMaps)
        map.entries.erase(std::remove_if(map.entries.begin(), map.entries.end(),
                                         [&](const LwoPolygonMapEntry& entry) {
                                             return entry.point >= points || entry.polygon >= polygons;
                                         }),
                          map.entries.end());
    // Order is kept here too, since applyPolygonTags lets a later tag of a kind replace an earlier
    // one. The tag index is tested for each kind of tag, not just for surfaces.
    layer.polygonTags.erase(std::remove_if(layer.polygonTags.begin(), layer.polygonTags.end(),
                                           [&](const LwoPolygonTag& tag) {
                                               return tag.polygon >= polygons || tag.tag >= tagCount;
                                           }),
                            layer.polygonTags.end());
    return true;
}

// Takes the plane from corner 0 and its two neighbours round the polygon, corner 1 and the last
// one. The remaining corners have no say, so a polygon that is not flat gets the plane of these
// three.
void computePolygonNormals(LwoLayer& layer)
{
    const std::vector<Math::Vector3>& positions = layer.points.positions;
    for (LwoPolygon& polygon : layer.polygons) {
        // A skipped polygon keeps the weight it came with, 0 by default, and with 0 it adds
        // nothing to the point normals.
        if (!isFace(polygon) || polygon.count < 3)
            continue;
        const Math::Vector3& p0 = positions[layer.corner(polygon, 0).point];
        const Math::Vector3& p1 = positions[layer.corner(polygon, 1).point];
        const Math::Vector3& last = positions[layer.corner(polygon, polygon.count - 1u).point];
        const Math::Vector3 c = (p1 - p0).cross(last - p0);
        const float length = c.length();
        // Twice the area of the triangle p0, p1, last: edges of 3 and 4 at a right angle give 12.
        // When the three are in line the length is 0, and the normal stays a zero vector instead
        // of being divided by zero.
        polygon.weight = length;
        polygon.normal = length != 0.0f ? Math::Vector3(c.x / length, c.y / length, c.z / length) : c;
        polygon.d = -polygon.normal.dot(p0);
    }
}

// Normal times weight restores the cross product, so larger polygons pull harder on the points
// they share. This has to run before triangulate: the triangles copy normal and weight, and corner
// 0 of a pentagon would then count three times instead of once.
void computePointNormals(LwoLayer& layer)
{
    std::vector<Math::Vector3>& normals = layer.points.normals;
    normals.assign(layer.points.count(), Math::Vector3());
    for (const LwoPolygon& polygon : layer.polygons)
        for (std::uint32_t k = 0; k < polygon.count; ++k)
            normals[layer.corner(polygon, k).point] += polygon.normal * polygon.weight;
    for (Math::Vector3& n : normals) {
        const float length = n.length();
        // A point that no polygon uses, or whose contributions cancel out, keeps a zero normal.
        if (length != 0.0f)
            n = Math::Vector3(n.x / length, n.y / length, n.z / length);
    }
}

std::uint32_t findSurface(const std::vector<LwoSurface>& surfaces, const std::string& name)
{
    for (std::size_t i = 0; i < surfaces.size(); ++i)
        if (surfaces[i].name == name)
            return static_cast<std::uint32_t>(i);
    return kLwoNone;
}

// Needs checkIndices to have run, as both indices of a tag are used unchecked.
void applyPolygonTags(LwoLayer& layer, const std::vector<std::string>& tags,
                      std::vector<LwoSurface>& surfaces)
{
    // First surface of each name.
    std::unordered_map<std::string, std::uint32_t> byName;
    // Runs backwards so that the lowest index is written last and stays: for the names A, B, A the
    // entry for A is first 2, then 0.
    for (std::size_t i = surfaces.size(); i-- > 0;)
        byName[surfaces[i].name] = static_cast<std::uint32_t>(i);
    // Tags apply in list order, so the last one of a kind decides. A surface tag whose name
    // matches no surface resets the link, even if an earlier tag had set it.
    for (const LwoPolygonTag& tag : layer.polygonTags) {
        LwoPolygon& polygon = layer.polygons[tag.polygon];
        if (tag.kind == kSurfaceTag) {
            const auto found = byName.find(tags[tag.tag]);
            polygon.surface = found == byName.end() ? kLwoNone : found->second;
        } else if (tag.kind == kSmoothingTag) {
            polygon.smoothingGroup = tag.tag;
        } else if (tag.kind == kPartTag) {
            polygon.part = tag.tag;
        }
    }
    // A face needs a material name, so one without a surface takes "Default".
    std::uint32_t fallback = kLwoNone;
    for (LwoPolygon& polygon : layer.polygons) {
        if (!isFace(polygon) || polygon.surface != kLwoNone)
            continue;
        // Searched for or appended once, when the first face without a surface turns up; a layer
        // whose faces all have one leaves the list alone. An appended surface is found by name
        // when another layer is processed with the same list.
        if (fallback == kLwoNone) {
            fallback = findSurface(surfaces, "Default");
            if (fallback == kLwoNone) {
                fallback = static_cast<std::uint32_t>(surfaces.size());
                surfaces.emplace_back();
                surfaces.back().name = "Default";
            }
        }
        polygon.surface = fallback;
    }
}

// The face polygons of each surface, in polygon order: those of surface s
// are polygons[offsets[s]] .. polygons[offsets[s + 1] - 1].
struct SurfaceFaces {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> polygons;

    // A counting sort. Each face is counted one slot above its surface, so that the running sum
    // turns offsets[s] into the start of s. Faces with surfaces 1, 0, 1 give counts {0, 1, 2},
    // offsets {0, 1, 3} and polygons {1, 0, 2}. Every face must already have a surface below
    // surfaceCount.
    SurfaceFaces(const LwoLayer& layer, std::size_t surfaceCount) : offsets(surfaceCount + 1, 0)
    {
        for (const LwoPolygon& polygon : layer.polygons)
            if (isFace(polygon))
                ++offsets[polygon.surface + 1];
        for (std::size_t s = 0; s < surfaceCount; ++s)
            offsets[s + 1] += offsets[s];
        polygons.resize(offsets.back());
        // A write position for each surface, kept apart because offsets must still hold the starts
        // afterwards.
        std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < layer.polygons.size(); ++i)
            if (isFace(layer.polygons[i]))
                polygons[next[layer.polygons[i].surface]++] = static_cast<std::uint32_t>(i);
    }

    bool empty(std::size_t s) const { return offsets[s] == offsets[s + 1]; }
    const std::uint32_t* begin(std::size_t s) const { return polygons.data() + offsets[s]; }
    const std::uint32_t* end(std::size_t s) const { return polygons.data() + offsets[s + 1]; }
};

// Puts the centre at 0.5 and lets size span one unit: d.x = 1 with size.x = 4 gives 0.75. Results
// outside 0 to 1 are not wrapped. The size along the projection axis does not affect the result,
// and an axis code outside 1 to 3 gives (0, 0).
Uv planar(const Math::Vector3& d, const Math::Vector3& size, std::uint16_t axis)
{
    const float fx = d.x / size.x + 0.5f;
    const float fy = d.y / size.y + 0.5f;
    const float fz = d.z / size.z + 0.5f;
    switch (axis) {
    case 1:
        return {fz, fy};
    case 2:
        return {fx, fz};
    case 3:
        return {fx, fy};
    default:
        return {};
    }
}

// Picks the largest component by magnitude, so n need not have unit length. On a tie for the
// largest, x wins over y and z wins over both: (1, 1, 0) gives 1, while (1, 1, 1) and the zero
// vector give 3.
std::uint16_t cubicAxis(const Math::Vector3& n)
{
    const float x = std::fabs(n.x);
    const float y = std::fabs(n.y);
    const float z = std::fabs(n.z);
    if (x >= y && x > z)
        return 1;
    if (y > x && y > z)
        return 2;
    return 3;
}

// The angle of (a, b) in [0, 2π).
float heading(float a, float b)
{
    // The sign is flipped: (1, 0) gives -π/2, which wraps to 3π/2, and (-1, 0) gives π/2. Both
    // zero is tested first because the callers negate coordinates, and atan2 of a zero and a
    // negative zero is π or -π, not 0.
    float h;
    if (a == 0.0f && b == 0.0f)
        h = 0.0f;
    else if (b == 0.0f)
        h = a >= 0.0f ? -kHalfPi : kHalfPi;
    else
        h = -std::atan2(a, b);
    return h < 0.0f ? h + kTwoPi : h;
}

Uv cylindrical(const Math::Vector3& d, const Math::Vector3& size, std::uint16_t axis)
{
    // a and b are the coordinates across the axis, v the one along it. A size of 0 along the axis
    // makes v infinite or NaN, which becomes 0. A v of -1.25 wraps to 0.75, while a v above 1 is
    // kept.
    float a, b, v;
    // On X the angle runs as on Y and Z: the picture reads from outside.
    if (axis == 1) {
        a = d.z;
        b = -d.y;
        v = d.x / size.x + 0.5f;
    } else if (axis == 2) {
        a = -d.x;
        b = d.z;
        v = d.y / size.y + 0.5f;
    } else {
        // An axis code other than 1 or 2 lands here and counts as Z, unlike in planar.
        a = -d.x;
        b = -d.y;
        v = d.z / size.z + 0.5f;
    }
    // Wraps a negative v into [0, 1] in one step, whatever its size.
    if (!std::isfinite(v))
        v = 0.0f;
    else if (v < 0.0f)
        v -= std::floor(v);
    // On axis 2 the offset (1, 0, 0) gives a = -1 and b = 0, so the heading is π/2 and u is about
    // 0.75.
    return {1.0f - heading(a, b) / 6.283185f, v};
}

// Of (dx, dy, -dz): the heading then comes from the same two coordinates,
// with the same signs, as the cylindrical map's on that axis, so that the
// picture reads from outside, not mirrored.
Uv spherical(const Math::Vector3& d, std::uint16_t axis)
{
    // q.y takes the negated coordinate along the axis, q.x and q.z the two across it. Only the
    // direction of d matters, which is why no size is passed in.
    Math::Vector3 q;
    if (axis == 1)
        q.set(d.z, -d.x, -d.y);
    else if (axis == 2)
        q.set(-d.x, -d.y, d.z);
    else
        q.set(-d.x, -d.z, -d.y);
    float h = 0.0f;
    float pitch = 0.0f;
    // On the axis itself the division below would be by zero, so the poles are set directly: on
    // axis 2 a positive d.y gives pitch -π/2 and v = 1, a negative one v = 0. The centre gets v =
    // 0.5.
    if (q.x == 0.0f && q.z == 0.0f) {
        if (q.y != 0.0f)
            pitch = q.y > 0.0f ? kHalfPi : -kHalfPi;
    } else {
        h = -std::atan2(q.x, q.z);
        if (h < 0.0f)
            h += kTwoPi;
        pitch = std::atan(q.y / std::sqrt(q.x * q.x + q.z * q.z));
    }
    return {1.0f - h / 6.283185f, 0.5f - pitch / 3.1415925f};
}

// The first projected image block decides, so a surface gets at most one generated map per layer.
// The pointer is into surface.blocks and allows the caller to store the map's name there.
LwoTextureBlock* projectedBlock(LwoSurface& surface)
{
    for (LwoTextureBlock& block : surface.blocks)
        if (block.kind == kImageMap && block.imageMap.projection >= kPlanar &&
            block.imageMap.projection <= kSpherical)
            return &block;
    return nullptr;
}

// One entry per point of the surface's faces, in point order; a point no
// face of at least three corners writes keeps (0, 0) in the angular maps.
LwoVertexMap projectedMap(const LwoLayer& layer, const SurfaceFaces& faces, std::size_t s,
                          const LwoTextureBlock& block)
{
    const LwoImageMap& image = block.imageMap;
    const Math::Vector3& centre = block.mapping.centre.value;
    const Math::Vector3& size = block.mapping.size.value;
    const std::vector<Math::Vector3>& positions = layer.points.positions;

    LwoVertexMap map;
    map.kind = kTextureMap;
    map.dimension = 2;
    // The number is the map's place in the list counted from 1, so it grows with each map added.
    // With three maps present, a planar one becomes "planar_uv_4" at index 3.
    map.name = kGeneratedNames[image.projection - 1] + std::to_string(layer.vertexMaps.size() + 1);
    for (const std::uint32_t* p = faces.begin(s); p != faces.end(s); ++p) {
        const LwoPolygon& polygon = layer.polygons[*p];
        for (std::uint32_t k = 0; k < polygon.count; ++k)
            map.points.push_back(layer.corner(polygon, k).point);
    }
    // Sorted and without duplicates, so a point shared by several faces has one entry and write
    // can find it by binary search.
    std::sort(map.points.begin(), map.points.end());
    map.points.erase(std::unique(map.points.begin(), map.points.end()), map.points.end());
    map.values.assign(map.points.size() * 2, 0.0f);

    // The point must be in map.points, as the search result is not checked; the callers below only
    // pass corners of the faces it was gathered from. Writing a point again replaces its values.
    const auto write = [&](std::uint32_t point, Uv uv) {
        const auto at = std::lower_bound(map.points.begin(), map.points.end(), point) - map.points.begin();
        map.values[std::size_t(at) * 2] = uv.u;
        map.values[std::size_t(at) * 2 + 1] = uv.v;
    };
    // A planar value depends on the position alone, so one pass over the points is enough, and
    // points of faces with fewer than three corners get values too.
    if (image.projection == kPlanar) {
        for (const std::uint32_t point : map.points)
            write(point, planar(positions[point] - centre, size, image.axis));
        return map;
    }
    // Goes face by face because the cubic axis belongs to the face. A point shared by faces of
    // different axes keeps the values of the last face in polygon order.
    for (const std::uint32_t* p = faces.begin(s); p != faces.end(s); ++p) {
        const LwoPolygon& polygon = layer.polygons[*p];
        if (polygon.count < 3)
            continue;
        std::uint16_t axis = image.axis;
        if (image.projection == kCubic) {
            // Uses corners 0, 1 and 2, not 0, 1 and the last as computePolygonNormals does, so on
            // a face that is not flat the two directions can differ.
            const Math::Vector3& p0 = positions[layer.corner(polygon, 0).point];
            const Math::Vector3& p1 = positions[layer.corner(polygon, 1).point];
            const Math::Vector3& p2 = positions[layer.corner(polygon, 2).point];
            axis = cubicAxis((p1 - p0).cross(p2 - p0));
        }
        for (std::uint32_t k = 0; k < polygon.count; ++k) {
            const std::uint32_t point = layer.corner(polygon, k).point;
            const Math::Vector3 d = positions[point] - centre;
            if (image.projection == kCubic)
                write(point, planar(d, size, axis));
            else if (image.projection == kCylindrical)
                write(point, cylindrical(d, size, axis));
            else
                write(point, spherical(d, axis));
        }
    }
    return map;
}

// A surface no face of the layer uses gets no map: nothing would link it.
void generateProjectedMaps(LwoLayer& layer, const SurfaceFaces& faces, std::vector<LwoSurface>& surfaces)
{
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        if (faces.empty(s))
            continue;
        LwoTextureBlock* block = projectedBlock(surfaces[s]);
        if (!block)
            continue;
        // The map must be in the layer and its name in the block before linkTextureMaps runs,
        // since that step finds maps only by the names in the blocks.
        layer.vertexMaps.push_back(projectedMap(layer, faces, s, *block));
        block->imageMap.vertexMap = layer.vertexMaps.back().name;
    }
}

// By surface, the map that the first image block naming an existing map
// of at least two values names; none when no block does.
template <class NameIndex>
std::uint32_t linkedMap(const LwoSurface& surface, const NameIndex& byName)
{
    // A block whose name is not in the table is passed over and the search goes on. The same
    // blocks are searched against the vertex maps and against the polygon maps, so a face can be
    // linked to one of each.
    for (const LwoTextureBlock& block : surface.blocks) {
        if (block.kind != kImageMap)
            continue;
        const auto found = byName.find(block.imageMap.vertexMap);
        if (found != byName.end())
            return found->second;
    }
    return kLwoNone;
}

// Sorted (point, entry) pairs with the first entry of each point.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pointTable(const LwoVertexMap& map)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    table.reserve(map.count());
    for (std::size_t i = 0; i < map.count(); ++i)
        table.emplace_back(map.points[i], static_cast<std::uint32_t>(i));
    // A stable sort keeps equal points in entry order, so unique leaves the lowest entry: points
    // {5, 2, 5} give (2, 1), (5, 0).
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    table.erase(std::unique(table.begin(), table.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                table.end());
    return table;
}

void linkTextureMaps(LwoLayer& layer, const SurfaceFaces& faces, const std::vector<LwoSurface>& surfaces)
{
    std::unordered_map<std::string, std::uint32_t> byName;
    // Maps with fewer than two values cannot hold u and v and are left out. Running backwards
    // makes the first map of a name win.
    for (std::size_t i = layer.vertexMaps.size(); i-- > 0;)
        if (layer.vertexMaps[i].dimension >= 2)
            byName[layer.vertexMaps[i].name] = static_cast<std::uint32_t>(i);

    // Built when a surface first needs the map and reused by other surfaces that name it.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> tables(layer.vertexMaps.size());
    std::vector<bool> built(layer.vertexMaps.size(), false);
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        if (faces.empty(s))
            continue;
        const std::uint32_t m = linkedMap(surfaces[s], byName);
        if (m == kLwoNone)
            continue;
        if (!built[m]) {
            tables[m] = pointTable(layer.vertexMaps[m]);
            built[m] = true;
        }
        const auto& table = tables[m];
        for (const std::uint32_t* p = faces.begin(s); p != faces.end(s); ++p) {
            LwoPolygon& polygon = layer.polygons[*p];
            polygon.textureMap = m;
            for (std::uint32_t k = 0; k < polygon.count; ++k) {
                LwoCorner& corner = layer.corners[polygon.first + k];
                const auto at = std::lower_bound(table.begin(), table.end(), corner.point,
                                                 [](const auto& e, std::uint32_t v) { return e.first < v; });
                // The polygon keeps its textureMap even when some of its corners find no entry, so
                // a reader of the links has to test mapEntry for each corner.
                corner.mapEntry = at != table.end() && at->first == corner.point ? at->second : kLwoNone;
            }
        }
    }
    // Covers the generated maps as well. They are of kind TXUV and stand at the end, so where
    // there are any, that slot holds the last of them.
    for (std::size_t i = 0; i < layer.vertexMaps.size(); ++i)
        for (std::size_t slot = 0; slot < kLwoPointMapKinds.size(); ++slot)
            if (layer.vertexMaps[i].kind == kLwoPointMapKinds[slot])
                layer.points.maps[slot] = static_cast<std::uint32_t>(i);
}

// Each entry of the polygon's map that names the polygon and one of its
// points becomes the entry of every corner on that point; a later entry
// for the same corner wins.
void linkPolygonEntries(LwoLayer& layer, std::uint32_t polygonIndex, std::uint32_t m,
                        const std::uint32_t* first, const std::uint32_t* last)
{
    const LwoPolygon& polygon = layer.polygons[polygonIndex];
    const LwoPolygonMap& map = layer.polygonMaps[m];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byPoint;
    for (std::uint32_t k = 0; k < polygon.count; ++k)
        byPoint.emplace_back(layer.corner(polygon, k).point, k);
    // Sorting by point, then corner, puts corners on the same point side by side. Corners on
    // points 7, 3, 7 become (3, 1), (7, 0), (7, 2), and an entry for point 7 is linked to corners
    // 0 and 2.
    std::sort(byPoint.begin(), byPoint.end());
    for (const std::uint32_t* e = first; e != last; ++e) {
        const std::uint32_t point = map.entries[*e].point;
        auto at = std::lower_bound(byPoint.begin(), byPoint.end(), std::make_pair(point, 0u));
        for (; at != byPoint.end() && at->first == point; ++at) {
            LwoCorner& corner = layer.corners[polygon.first + at->second];
            corner.polygonMap = m;
            corner.polygonMapEntry = *e;
        }
    }
}

// Has to run before triangulate, because the entries name polygons by their index before the
// split.
void linkDiscontinuousMaps(LwoLayer& layer, const std::vector<LwoSurface>& surfaces)
{
    std::unordered_map<std::string, std::uint32_t> byName;
    // The list is newest first, so the lowest index, which wins here, is the newest map of that
    // name.
    for (std::size_t i = layer.polygonMaps.size(); i-- > 0;)
        if (layer.polygonMaps[i].dimension >= 2)
            byName[layer.polygonMaps[i].name] = static_cast<std::uint32_t>(i);
    if (byName.empty())
        return;

    std::vector<std::uint32_t> mapOfSurface(surfaces.size());
    for (std::size_t s = 0; s < surfaces.size(); ++s)
        mapOfSurface[s] = linkedMap(surfaces[s], byName);
    // Per map, its entry indices ordered by polygon, map order within one.
    std::vector<std::vector<std::uint32_t>> byPolygon(layer.polygonMaps.size());
    std::vector<bool> built(layer.polygonMaps.size(), false);
    for (std::size_t i = 0; i < layer.polygons.size(); ++i) {
        const LwoPolygon& polygon = layer.polygons[i];
        if (polygon.surface == kLwoNone || mapOfSurface[polygon.surface] == kLwoNone)
            continue;
        const std::uint32_t m = mapOfSurface[polygon.surface];
        const std::vector<LwoPolygonMapEntry>& entries = layer.polygonMaps[m].entries;
        std::vector<std::uint32_t>& order = byPolygon[m];
        if (!built[m]) {
            order.resize(entries.size());
            for (std::size_t e = 0; e < entries.size(); ++e)
                order[e] = static_cast<std::uint32_t>(e);
            // Must be stable, so that entries of one polygon stay in map order and the later one
            // wins. Entries for polygons 2, 0, 2 give the order {1, 0, 2}, in which polygon 2
            // finds entries 0 and 2.
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return entries[a].polygon < entries[b].polygon;
            });
            built[m] = true;
        }
        const auto byIndex = [&](std::uint32_t e, std::size_t p) { return entries[e].polygon < p; };
        const auto first = std::lower_bound(order.begin(), order.end(), i, byIndex);
        auto last = first;
        while (last != order.end() && entries[*last].polygon == i)
            ++last;
        // The test also keeps first from being dereferenced when it is at the end of order.
        if (first != last)
            linkPolygonEntries(layer, static_cast<std::uint32_t>(i), m, &*first, &*first + (last - first));
    }
}

// False when the fans would hold more corners than a u32 can count.
bool triangulate(LwoLayer& layer)
{
    // A polygon of n > 3 corners becomes n - 2 triangles with three corners each, so a pentagon
    // counts as 3 polygons and 9 corners; smaller ones pass through unchanged. The sums are 64-bit
    // so that they cannot wrap before the test below.
    std::uint64_t cornerCount = 0;
    std::uint64_t polygonCount = 0;
    for (const LwoPolygon& polygon : layer.polygons) {
        const std::uint64_t triangles = polygon.count > 3 ? polygon.count - 2u : 1u;
        polygonCount += triangles;
        cornerCount += polygon.count > 3 ? 3 * triangles : polygon.count;
    }
    // Staying below kLwoNone also ensures that no valid index equals the value for a missing link.
    if (cornerCount >= kLwoNone || polygonCount >= kLwoNone)
        return false;
    std::vector<LwoPolygon> polygons;
    std::vector<LwoCorner> corners;
    polygons.reserve(polygonCount);
    corners.reserve(cornerCount);
    for (const LwoPolygon& polygon : layer.polygons) {
        if (polygon.count <= 3) {
            LwoPolygon copy = polygon;
            copy.first = static_cast<std::uint32_t>(corners.size());
            for (std::uint32_t k = 0; k < polygon.count; ++k)
                corners.push_back(layer.corner(polygon, k));
            polygons.push_back(copy);
            continue;
        }
        // A fan around corner 0: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). Each
        // triangle copies the polygon's plane, weight, surface and map, so weight still describes
        // the whole polygon.
        for (std::uint32_t i = 1; i + 1 < polygon.count; ++i) {
            LwoPolygon triangle = polygon;
            triangle.count = 3;
            triangle.first = static_cast<std::uint32_t>(corners.size());
            for (const std::uint32_t k : {0u, i, i + 1}) {
                const LwoCorner& corner = layer.corner(polygon, k);
                // The copy carries the corner's map links along; they are indices into the maps,
                // which the split does not reorder.
                corners.push_back(corner);
                if (corner.polygonMap != kLwoNone)
                    layer.polygonMaps[corner.polygonMap].entries[corner.polygonMapEntry].polygon =
                        static_cast<std::uint32_t>(polygons.size());
            }
            polygons.push_back(triangle);
        }
    }
    // From here on the polygon indices held by SurfaceFaces no longer match the layer.
    layer.polygons = std::move(polygons);
    layer.corners = std::move(corners);
    return true;
}

// Covers all points, used by a polygon or not. It starts from the first point, not from zero, so
// the box need not contain the origin; without points the bounds stay as they were.
void computeBounds(LwoLayer& layer)
{
    const std::vector<Math::Vector3>& positions = layer.points.positions;
    if (positions.empty())
        return;
    Math::Vector3 low = positions[0];
    Math::Vector3 high = positions[0];
    for (const Math::Vector3& p : positions)
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    layer.boundsMin = low;
    layer.boundsMax = high;
}

// Either transparency value other than 0 sends a polygon to the back, and within both groups the
// order is kept. A polygon without a surface counts as opaque. The corners need not move, since
// each polygon finds its own through first.
void sortTransparentLast(LwoLayer& layer, const std::vector<LwoSurface>& surfaces)
{
    std::stable_partition(layer.polygons.begin(), layer.polygons.end(), [&](const LwoPolygon& polygon) {
        if (polygon.surface == kLwoNone)
            return true;
        const LwoSurface& surface = surfaces[polygon.surface];
        return surface.transparency.value == 0.0f && surface.additiveTransparency.value == 0.0f;
    });
}

}

// On false the layer is not usable. A missing point is found before any change, but when
// triangulate refuses, the normals, links and generated maps are already in place and surfaces may
// have grown.
bool processLayer(LwoLayer& layer, const std::vector<std::string>& tags, std::vector<LwoSurface>& surfaces)
{
    if (!checkIndices(layer, tags.size()))
        return false;
    computePolygonNormals(layer);
    computePointNormals(layer);
    applyPolygonTags(layer, tags, surfaces);
    // Built after the tags, which may have appended "Default", so that surfaces.size() is final
    // and every face has a surface.
    const SurfaceFaces faces(layer, surfaces.size());
    generateProjectedMaps(layer, faces, surfaces);
    linkTextureMaps(layer, faces, surfaces);
    linkDiscontinuousMaps(layer, surfaces);
    if (!triangulate(layer))
        return false;
    computeBounds(layer);
    sortTransparentLast(layer, surfaces);
    return true;
}

}

}
