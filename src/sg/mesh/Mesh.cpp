/*
 * Builds and queries triangle meshes: vertices and triangles go in first, and planes, normals,
 * groups, adjacency, edge planes and tangents are computed from them on request. Moving a vertex
 * refreshes none of these, so callers rerun the builds in order: planes before vertex normals and
 * edge planes, normals before tangents. The segment and ray tests read only the stored planes,
 * never the positions. Flags record which data the mesh claims to have and decide the size of its
 * buffer records. Array room is charged under one name, which setName hands to all the arrays.
 */
#include "sg/mesh/Mesh.h"

#include "rend/State.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace SG {

namespace {

// The smaller index takes the high 32 bits, so (7, 2) and (2, 7) give the same key, 2 * 2^32 + 7.
// The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t low = std::min(a, b);
    const std::uint32_t high = std::max(a, b);
    return std::uint64_t(low) << 32 | high;
}

}

Mesh::Mesh()
{
    // Goes through setName so that the arrays have a charge name before any of them grows.
    setName(std::string());
}

Mesh::Mesh(std::size_t n, std::size_t m) : Mesh()
{
    reserveGeometry(n, m);
}

void Mesh::reserveGeometry(std::size_t n, std::size_t m)
{
    const std::string what = chargeName();
    m_vertices.reserve(n, what);
    m_triangles.reserve(m, what);
}

void Mesh::setName(const std::string& name)
{
    m_name = name;
    // The arrays keep the name for the growth that follows.
    const std::string what = chargeName();
    m_vertices.rename(what);
    m_triangles.rename(what);
    m_edges.rename(what);
    m_neighbours.rename(what);
    m_edgePlanes.rename(what);
    m_tangents.rename(what);
    m_shadowEdges.rename(what);
    m_groups.rename(what);
}

std::string Mesh::chargeName() const
{
    return Core::MemoryTotal::nameOf(*this, m_name);
}

// A new array member has to be added both to this sum and to the renames in setName.
std::uint64_t Mesh::chargedBytes() const
{
    return m_vertices.getChargedBytes() + m_triangles.getChargedBytes() + m_edges.getChargedBytes() +
           m_neighbours.getChargedBytes() + m_edgePlanes.getChargedBytes() + m_tangents.getChargedBytes() +
           m_shadowEdges.getChargedBytes() + m_groups.getChargedBytes() + m_indexCharge.getBytes() +
           m_bufferCharge.getBytes();
}

void Mesh::chargeGroupIndices(std::uint64_t indices)
{
    m_indexCharge.set(Core::ChargedArray<std::uint32_t>::bytesFor(indices), chargeName());
}

void Mesh::reserveShadowEdges()
{
    m_shadowEdges.clear();
    // Both flags must be set. A closed cube of 12 triangles has 18 edges and gets room for 108
    // vertices.
    if (hasFlags(MESH_ADJACENCY | MESH_SHADOW_VOLUME))
        m_shadowEdges.reserve(6 * m_edges.size(), chargeName());
}

std::uint64_t Mesh::bufferBytes() const
{
    // As createVertexBuffer lays a record out.
    std::uint64_t stride = 12;
    if (hasFlags(MESH_NORMALS))
        stride += 12;
    if (hasFlags(MESH_TEXCOORDS))
        stride += 8;
    if (hasFlags(MESH_TANGENTS))
        stride += 16;
    std::uint64_t indices = 0;
    for (const Rend::PrimitiveGroup& group : m_groups)
        indices += group.getCount();
    // Counts the groups' indices, so buildGroups has to run first. With normals and texture
    // coordinates a record is 32 bytes: 24 vertices and 36 indices give 768 + 144 = 912.
    return stride * m_vertices.size() + 4 * indices;
}

void Mesh::chargeBuffers()
{
    // The charge is a snapshot: a later change of flags, vertices or groups needs another call.
    if (hasFlags(MESH_STATIC))
        m_bufferCharge.set(bufferBytes(), chargeName());
    else
        m_bufferCharge.clear();
}

Mesh::Mesh(const std::vector<Vertex>& vertices, const std::vector<Triangle>& triangles)
    : Mesh(vertices.size(), triangles.size())
{
    // Vertices first: addTriangle looks positions up by index and would leave the areas 0 against
    // an empty list.
    for (const Vertex& vertex : vertices)
        m_vertices.push_back(vertex);
    for (const Triangle& triangle : triangles)
        addTriangle(triangle);
}

void Mesh::read(std::istream& in)
{
    // Not a plain assignment, so that the arrays take the name just read.
    setName(Core::readString(in));
    // Only the bits come back; the arrays they speak of still have to be filled or built.
    Core::readU16(in, m_flags);
}

void Mesh::write(std::ostream& out) const
{
    Core::writeString(out, m_name);
    Core::writeU16(out, m_flags);
}

// Returns the new vertex's index. Tangents are topped up in a loop, so a list that had fallen
// behind catches up too: 8 tangents for 10 vertices become 11 with the next vertex. Growing may
// move the vertices, so references taken earlier must not be kept.
std::uint32_t Mesh::addVertex(const Vertex& vertex)
{
    // A copy: the vertex may be one of ours, which growing would move.
    const Vertex added = vertex;
    m_vertices.push_back(added);
    // Tangents are drawn one per vertex: a vertex added after they were
    // built (bevel, extrude) gets a zero one.
    while (hasFlags(MESH_TANGENTS) && m_tangents.size() < m_vertices.size())
        m_tangents.push_back(VertexTangent{});
    return static_cast<std::uint32_t>(m_vertices.size() - 1);
}

std::uint32_t Mesh::addTriangle(const Triangle& triangle)
{
    // Copied as in addVertex, since the argument may lie in m_triangles.
    const Triangle copy = triangle;
    m_triangles.push_back(copy);
    Triangle& added = m_triangles.back();
    added.area = 0.0f;
    const std::size_t count = m_vertices.size();
    // A triangle may be added before its vertices; its area then stays 0 until computePlanes or
    // computeNormals runs.
    if (added.v[0] < count && added.v[1] < count && added.v[2] < count) {
        const Math::Vector3& p0 = m_vertices[added.v[0]].position;
        const Math::Vector3& p1 = m_vertices[added.v[1]].position;
        const Math::Vector3& p2 = m_vertices[added.v[2]].position;
        // The cross product of two sides is twice the area as a vector: (0,0,0), (2,0,0), (0,2,0)
        // gives (0,0,4), so the area is 2.
        added.area = (p1 - p0).cross(p2 - p1).length() * 0.5f;
    }
    return static_cast<std::uint32_t>(m_triangles.size() - 1);
}

// Needs every index below the vertex count, which addTriangle does not enforce. Leaves
// MESH_NORMALS as it is, unlike computeVertexNormals.
void Mesh::computeNormals()
{
    for (Vertex& vertex : m_vertices)
        vertex.normal.set(0, 0, 0);
    for (Triangle& t : m_triangles) {
        const Math::Vector3& p0 = m_vertices[t.v[0]].position;
        const Math::Vector3& p1 = m_vertices[t.v[1]].position;
        const Math::Vector3& p2 = m_vertices[t.v[2]].position;
        Math::Vector3 c = (p1 - p0).cross(p2 - p1);
        // Unnormalised: larger triangles weigh more.
        for (const std::uint32_t v : t.v)
            m_vertices[v].normal += c;
        // Taken before normalize, which loses the length.
        t.area = c.length() * 0.5f;
        c.normalize();
        // The last term makes p0 give zero: a triangle in z = 5 with normal (0,0,1) gets -5.
        t.plane.set(c.x, c.y, c.z, -c.dot(p0));
    }
    for (Vertex& vertex : m_vertices)
        vertex.normal.normalize();
}

// For meshes whose vertex normals must stay: only the planes and areas are replaced.
void Mesh::computePlanes()
{
    for (Triangle& t : m_triangles) {
        const Math::Vector3& p0 = m_vertices[t.v[0]].position;
        const Math::Vector3& p1 = m_vertices[t.v[1]].position;
        const Math::Vector3& p2 = m_vertices[t.v[2]].position;
        t.plane.set(p0, p1, p2);
        t.area = (p1 - p0).cross(p2 - p1).length() * 0.5f;
    }
}

void Mesh::computeVertexNormals()
{
    // Adding the flag lengthens the vertex record by 12 bytes, so a buffer made without normals
    // has to be created again.
    m_flags |= MESH_NORMALS;
    for (Vertex& vertex : m_vertices)
        vertex.normal.set(0, 0, 0);
    for (const Triangle& t : m_triangles) {
        // For a unit plane normal this is half the cross product computeNormals adds up. The half
        // drops out on normalising, so the weighting by area is the same; a triangle of area 0
        // adds nothing.
        const Math::Vector3 weighted = t.plane.normal() * t.area;
        for (const std::uint32_t v : t.v)
            m_vertices[v].normal += weighted;
    }
    for (Vertex& vertex : m_vertices)
        vertex.normal.normalize();
}

void Mesh::computeBounds()
{
    if (m_vertices.empty()) {
        m_bounds.set(Math::Vector3(0, 0, 0), 1.0f);
        return;
    }
    // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
    Math::Vector3 low = m_vertices[0].position;
    Math::Vector3 high = low;
#if defined(__SSE2__)
    // The position and the normal's x in one register: minps(p, low) is
    // std::min(low, p) lane by lane, NaN and ties alike.
    static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, normal) == 12);
    const auto* first = reinterpret_cast<const float*>(m_vertices.data());
    __m128 lows = _mm_loadu_ps(first);
    __m128 highs = lows;
    for (const Vertex& vertex : m_vertices) {
        // Reads 16 of the vertex's 32 bytes, so even the last one stays within the array. The load
        // is the unaligned one because Vertex promises no 16-byte alignment.
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(&vertex));
        // The order of operands matters: minps and maxps return the second when a lane is NaN, so
        // a NaN after the first vertex leaves the running bound alone.
        lows = _mm_min_ps(p, lows);
        highs = _mm_max_ps(p, highs);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, lows);
    _mm_storeu_ps(h, highs);
    // The fourth lane, the normal's x, is dropped here.
    low.set(l[0], l[1], l[2]);
    high.set(h[0], h[1], h[2]);
#else
    // By member, not operator[]: its branches cost a large mesh's load.
    for (const Vertex& vertex : m_vertices) {
        const Math::Vector3& p = vertex.position;
        low.set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high.set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
#endif
    // Centre and half the diagonal of the box: from (0,0,0) to (2,4,4) the diagonal is 6, so the
    // centre is (1,2,2) and the radius 3. The sphere holds every vertex but need not be the
    // smallest one.
    m_bounds.set(low + (high - low) * 0.5f, low.distance(high) * 0.5f);
}

// Counts each group's indices in a first pass and fills them in a second, so each index array is
// reserved once at its final size. The new groups lose the offsets createIndexBuffer gave the old
// ones, so an index buffer made earlier has to be created again.
void Mesh::buildGroups()
{
    m_groups.clear();
    m_indexCharge.clear();
    // Keyed by the material object; a null material is a key too.
    std::unordered_map<const Rend::Shader*, std::size_t> groupOf;
    std::vector<std::uint32_t> counts;
    for (const Triangle& t : m_triangles) {
        // The size is stored only for a new key, and is then the index of the group appended just
        // below. For a known material emplace leaves the entry alone and returns it.
        const auto [at, added] = groupOf.emplace(t.material.get(), m_groups.size());
        if (added) {
            m_groups.emplace_back();
            m_groups.back().setShader(t.material);
            counts.push_back(0);
            // The flag is only ever set here: a rebuild after the last blended material is gone
            // leaves it on.
            if (t.material && t.material->isStateEnabled(Rend::StateKind::Blend))
                m_flags |= MESH_TRANSPARENT;
        }
        counts[at->second] += 3;
    }
    // Charged before any group reserves, so that a mesh past the total throws before the index
    // memory is taken.
    chargeGroupIndices(3 * std::uint64_t(m_triangles.size()));
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        m_groups[g].reserve(counts[g]);
    // Triangles are visited in the same order again, so each group keeps them in mesh order.
    for (const Triangle& t : m_triangles) {
        Rend::PrimitiveGroup& group = m_groups[groupOf[t.material.get()]];
        for (const std::uint32_t v : t.v)
            group.addIndex(v);
    }
}

std::int32_t Mesh::findEdge(std::uint32_t a, std::uint32_t b) const
{
    for (std::size_t e = 0; e < m_edges.size(); ++e) {
        const Edge& edge = m_edges[e];
        const auto first = static_cast<std::uint32_t>(edge.first);
        const auto second = static_cast<std::uint32_t>(edge.second);
        if ((first == a && second == b) || (first == b && second == a))
            return static_cast<std::int32_t>(e);
    }
    return -1;
}

// The first pass makes the edges, the second reads each side's neighbour, which must wait because
// an edge's second triangle may come later. Triangles (0,1,2) and (2,1,3) share the pair 1, 2:
// five edges result, side 1 of triangle 0 has neighbour 1, side 0 of triangle 1 has neighbour 0,
// and the other sides keep -1.
void buildAdjacency(const std::vector<std::array<std::uint32_t, 3>>& triangles, bool keepFirstOnRepeat,
                    Core::ChargedArray<Edge>& edges, Core::ChargedArray<TriangleNeighbours>& neighbours,
                    const std::string& what)
{
    edges.clear();
    neighbours.clear();
    edges.reserve(3 * triangles.size(), what);
    neighbours.reserve(triangles.size(), what);
    // Edges are only appended when the pair has none, so each pair has at
    // most one and the lookup finds what a linear search would.
    std::unordered_map<std::uint64_t, std::int32_t> byPair;
    byPair.reserve(3 * triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const auto t = static_cast<std::int32_t>(i);
        TriangleNeighbours record;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = triangles[i][k];
            const std::uint32_t b = triangles[i][(k + 1) % 3];
            // The value offered is the index the edge will have if it is appended next.
            const auto [at, added] = byPair.emplace(edgeKey(a, b), static_cast<std::int32_t>(edges.size()));
            if (added) {
                edges.push_back(Edge{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), t, -1});
            } else {
                Edge& edge = edges[static_cast<std::size_t>(at->second)];
                // Matters for a triangle that meets one edge twice, such as (4,4,7) as triangle 5,
                // where triangle 2 already has the edge 4, 7. The first meeting makes the edge 2
                // and 5, the second 5 and 5; without keepFirstOnRepeat it stays 2 and 5. A third
                // triangle on an edge replaces the second.
                if (keepFirstOnRepeat && edge.secondTriangle == t)
                    edge.firstTriangle = t;
                else
                    edge.secondTriangle = t;
            }
            record.edge[k] = at->second;
        }
        neighbours.push_back(record);
    }
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
        const auto t = static_cast<std::int32_t>(i);
        TriangleNeighbours& record = neighbours[i];
        for (std::size_t k = 0; k < 3; ++k) {
            if (record.edge[k] == -1)
                continue;
            const Edge& edge = edges[static_cast<std::size_t>(record.edge[k])];
            // The triangle on the other side; -1 on a border, where the edge has only its first
            // triangle.
            record.neighbour[k] = edge.firstTriangle == t ? edge.secondTriangle : edge.firstTriangle;
        }
    }
}

void Mesh::buildAdjacency()
{
    // Set before reserveShadowEdges is called below, which makes no room without it.
    m_flags |= MESH_ADJACENCY;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangles.reserve(m_triangles.size());
    for (const Triangle& t : m_triangles)
        triangles.push_back(t.v);
    SG::buildAdjacency(triangles, true, m_edges, m_neighbours, chargeName());
    // The room follows the edge count, which has just changed. If the shadow flag has gone since,
    // this only empties the list.
    if (m_shadowEdges.capacity() > 0 || hasFlags(MESH_SHADOW_VOLUME))
        reserveShadowEdges();
}

// A zero or outdated plane normal would give useless side planes, so computePlanes or
// computeNormals has to come first.
void Mesh::buildEdgePlanes()
{
    m_flags |= MESH_EDGE_PLANES;
    m_edgePlanes.clear();
    m_edgePlanes.reserve(m_triangles.size(), chargeName());
    for (const Triangle& t : m_triangles) {
        const Math::Vector3 n = t.plane.normal();
        const std::array<Math::Vector3, 3> p = {m_vertices[t.v[0]].position, m_vertices[t.v[1]].position,
                                                m_vertices[t.v[2]].position};
        EdgePlanes planes;
        for (std::size_t k = 0; k < 3; ++k) {
            const Math::Vector3 side = p[(k + 1) % 3] - p[k];
            // This order of the product points inside for a triangle wound with its normal: normal
            // (0,0,1) and side (1,0,0) give (0,1,0), towards a third vertex at (0,1,0).
            Math::Vector3 m = n.cross(side);
            m.normalize();
            planes.plane[k] = Math::Plane(m, -m.dot(p[k]));
        }
        m_edgePlanes.push_back(planes);
    }
}

// Sums the texture directions of the triangles at each vertex, then squares the sum up against the
// vertex normal. The normals must therefore be current and of unit length.
void Mesh::buildTangents()
{
    m_flags |= MESH_TANGENTS;
    const std::size_t count = m_vertices.size();
    std::vector<Math::Vector3> sdir(count);
    std::vector<Math::Vector3> tdir(count);
    for (const Triangle& t : m_triangles) {
        const Vertex& v0 = m_vertices[t.v[0]];
        const Vertex& v1 = m_vertices[t.v[1]];
        const Vertex& v2 = m_vertices[t.v[2]];
        const Math::Vector3 e1 = v1.position - v0.position;
        const Math::Vector3 e2 = v2.position - v0.position;
        const Math::Vector2 d1 = v1.texCoord - v0.texCoord;
        const Math::Vector2 d2 = v2.texCoord - v0.texCoord;
        const float determinant = d1.x * d2.y - d2.x * d1.y;
        // Texture coordinates without area give no direction.
        if (determinant == 0.0f)
            continue;
        const float r = 1.0f / determinant;
        // Solves e1 = d1.x * s + d1.y * u and e2 = d2.x * s + d2.y * u, so s and u are the
        // directions in which the first and second texture coordinates grow. Sides (2,0,0) and
        // (0,2,0) with steps (1,0) and (0,1) give exactly those sides.
        const Math::Vector3 s = (e1 * d2.y - e2 * d1.y) * r;
        const Math::Vector3 u = (e2 * d1.x - e1 * d2.x) * r;
        for (const std::uint32_t v : t.v) {
            sdir[v] += s;
            tdir[v] += u;
        }
    }
    m_tangents.clear();
    m_tangents.reserve(count, chargeName());
    for (std::size_t i = 0; i < count; ++i) {
        const Math::Vector3& n = m_vertices[i].normal;
        const Math::Vector3& s = sdir[i];
        VertexTangent record;
        // Takes out the part along the normal: (2,0,1) with normal (0,0,1) becomes (2,0,0).
        record.tangent = s - n * n.dot(s);
        record.tangent.normalize();
        // Mirrored texture coordinates give -1: with normal (0,0,1) and s (2,0,0) the product is
        // (0,2,0), and a summed u of (0,-2,0) makes the dot product -4. A result of 0 counts as 1.
        record.handedness = n.normalized().cross(s).dot(tdir[i]) < 0.0f ? -1.0f : 1.0f;
        record.bitangent = n.cross(record.tangent) * record.handedness;
        m_tangents.push_back(record);
    }
}

// Meant for points already in the triangle's plane, as the three side planes have no top or
// bottom. Distance 0 is inside, so a point on a shared side is not lost between two triangles.
bool Mesh::insideEdgePlanes(std::size_t i, const Math::Vector3& p) const
{
    for (const Math::Plane& plane : m_edgePlanes[i].plane)
        if (plane.distance(p) < 0.0f)
            return false;
    return true;
}

bool Mesh::segmentCrosses(std::size_t i, const Math::Vector3& a, const Math::Vector3& b,
                          Math::Vector3& point) const
{
    const Math::Plane& plane = m_triangles[i].plane;
    const float da = plane.distance(a);
    const float db = plane.distance(b);
    // Starting on the plane is no crossing, ending on it is. The signs also keep da - db above 0
    // for the division, and the negated form turns NaN distances away.
    if (!(da > 0.0f && db <= 0.0f))
        return false;
    // Distances 3 and -1 put the crossing at 3/4 of the way.
    const Math::Vector3 crossing = a + (b - a) * (da / (da - db));
    if (!insideEdgePlanes(i, crossing))
        return false;
    point = crossing;
    return true;
}

bool Mesh::intersectSegment(const Math::Vector3& a, const Math::Vector3& b, Math::Vector3& point,
                            std::uint32_t* index) const
{
    // The two lists are read by the same index. After addTriangle the test reports no hit until
    // buildEdgePlanes has run again.
    if (m_edgePlanes.size() != m_triangles.size())
        return false;
    for (std::size_t i = 0; i < m_triangles.size(); ++i)
        if (segmentCrosses(i, a, b, point)) {
            if (index)
                *index = static_cast<std::uint32_t>(i);
            return true;
        }
    return false;
}

// The hit is that of the lowest triangle index, not the nearest to the origin.
bool Mesh::intersectRay(const Math::Vector3& origin, const Math::Vector3& direction, Math::Vector3& point,
                        std::uint32_t* index) const
{
    if (m_edgePlanes.size() != m_triangles.size())
        return false;
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        // Kept local so that a plane hit outside its triangle leaves the caller's point untouched.
        Math::Vector3 crossing;
        if (!m_triangles[i].plane.intersectRay(origin, direction, crossing) || !insideEdgePlanes(i, crossing))
            continue;
        point = crossing;
        if (index)
            *index = static_cast<std::uint32_t>(i);
        return true;
    }
    return false;
}

}
