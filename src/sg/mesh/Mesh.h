#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "math/Plane.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/PrimitiveGroup.h"
#include "rend/Shader.h"
#include "vis/BoundingSphere.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace SG {

// Mesh flags.
constexpr std::uint16_t MESH_NORMALS = 0x1;
constexpr std::uint16_t MESH_TEXCOORDS = 0x2;
constexpr std::uint16_t MESH_TANGENTS = 0x4;
constexpr std::uint16_t MESH_STATIC = 0x8;
constexpr std::uint16_t MESH_DYNAMIC = 0x10;
constexpr std::uint16_t MESH_TRANSPARENT = 0x20;
constexpr std::uint16_t MESH_ADJACENCY = 0x40;
constexpr std::uint16_t MESH_EDGE_PLANES = 0x80;
constexpr std::uint16_t MESH_SHADOW_VOLUME = 0x100;

// Handed to GL as interleaved client arrays and stored as such in mesh
// files: the layout is fixed.
struct Vertex {
    Math::Vector3 position;
    Math::Vector3 normal;
    Math::Vector2 texCoord;
};
static_assert(sizeof(Vertex) == 32 && std::is_standard_layout_v<Vertex>);

struct Triangle {
    Core::Ref<Rend::Shader> material;
    std::array<std::uint32_t, 3> v{};
    // a·p + b·p + c·p + d = 0 on the triangle.
    Math::Plane plane;
    float area = 0.0f;
    // Scratch of the shadow-volume drawing: the triangle faces away from the light.
    std::uint8_t facesLight = 0;
};

struct Edge {
    std::int32_t first = -1;
    std::int32_t second = -1;
    // The triangles on either side; -1 for none.
    std::int32_t firstTriangle = -1;
    std::int32_t secondTriangle = -1;
};

// Side k joins vertex k and vertex (k + 1) mod 3.
struct TriangleNeighbours {
    std::array<std::int32_t, 3> edge{-1, -1, -1};
    std::array<std::int32_t, 3> neighbour{-1, -1, -1};
};

// One plane per side, through the side, perpendicular to the triangle, its
// normal pointing inside.
struct EdgePlanes {
    std::array<Math::Plane, 3> plane;
};

// The first 16 bytes go to texture unit 1 as a 4-float coordinate.
struct VertexTangent {
    Math::Vector3 tangent;
    float handedness = 1.0f;
    Math::Vector3 bitangent;
};
static_assert(sizeof(VertexTangent) == 28 && std::is_standard_layout_v<VertexTangent>);

// A triangle mesh with a material per triangle and the data derived from
// them. Geometry reaches it through the mesh file and the LightWave import;
// the stream record holds only the name and the flags. Everything a file's
// counts size is charged to the package's memory total under chargeName():
// the arrays as they grow, the groups' indices and the buffers of a static
// mesh before they are made.
class Mesh : public Core::Streamable {
public:
    // Flags MESH_NORMALS | MESH_STATIC, the unit sphere at the origin.
    Mesh();
    // Room for n vertices and m triangles.
    Mesh(std::size_t n, std::size_t m);
    // The same, charged under the mesh's name as it stands.
    void reserveGeometry(std::size_t n, std::size_t m);
    // Every triangle through addTriangle, so the areas are computed.
    Mesh(const std::vector<Vertex>& vertices, const std::vector<Triangle>& triangles);
    // Deletes the buffers while a GL context is current.
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // The name, then the flags as a u16.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // A tangent comes with the vertex while tangents are built.
    std::uint32_t addVertex(const Vertex& vertex);
    // The area from the current positions; the plane as given.
    std::uint32_t addTriangle(const Triangle& triangle);

    Vertex& getVertex(std::size_t i) { return m_vertices[i]; }
    std::uint32_t getVertexCount() const { return static_cast<std::uint32_t>(m_vertices.size()); }
    Core::ChargedArray<Vertex>& getVertices() { return m_vertices; }
    const Core::ChargedArray<Vertex>& getVertices() const { return m_vertices; }
    Triangle& getTriangle(std::size_t i) { return m_triangles[i]; }
    std::uint32_t getTriangleCount() const { return static_cast<std::uint32_t>(m_triangles.size()); }
    Core::ChargedArray<Triangle>& getTriangles() { return m_triangles; }
    const Core::ChargedArray<Triangle>& getTriangles() const { return m_triangles; }
    Core::ChargedArray<Edge>& getEdges() { return m_edges; }
    const Core::ChargedArray<Edge>& getEdges() const { return m_edges; }
    Core::ChargedArray<TriangleNeighbours>& getNeighbours() { return m_neighbours; }
    const Core::ChargedArray<TriangleNeighbours>& getNeighbours() const { return m_neighbours; }
    Core::ChargedArray<EdgePlanes>& getEdgePlanes() { return m_edgePlanes; }
    const Core::ChargedArray<EdgePlanes>& getEdgePlanes() const { return m_edgePlanes; }
    Core::ChargedArray<VertexTangent>& getTangents() { return m_tangents; }
    const Core::ChargedArray<VertexTangent>& getTangents() const { return m_tangents; }
    // The 4-float vertices of the last shadow volume drawn, within the room
    // reserveShadowEdges made.
    Core::ChargedArray<Math::Vector4>& getShadowEdges() { return m_shadowEdges; }
    // The groups; their index arrays are charged through chargeGroupIndices.
    Core::ChargedArray<Rend::PrimitiveGroup>& getGroups() { return m_groups; }
    const Core::ChargedArray<Rend::PrimitiveGroup>& getGroups() const { return m_groups; }
    Vis::BoundingSphere& getBounds() { return m_bounds; }
    const Vis::BoundingSphere& getBounds() const { return m_bounds; }

    const std::string& getName() const { return m_name; }
    // Later charges take the new name.
    void setName(const std::string& name);
    std::uint16_t getFlags() const { return m_flags; }
    void setFlags(std::uint16_t flags) { m_flags = flags; }
    // Every bit of the mask set; true for 0.
    bool hasFlags(std::uint16_t mask) const { return (m_flags & mask) == mask; }

    // "mesh \"cube.lwo\"": how its charges name it.
    std::string chargeName() const;
    // What the mesh holds against the package's memory total: its arrays,
    // its groups' indices and a static mesh's buffers.
    std::uint64_t chargedBytes() const;
    // The groups' index arrays hold room for this many indices in all:
    // charged before a group grows to it (throws past the total).
    void chargeGroupIndices(std::uint64_t indices);
    // Room for the sides a shadow volume may draw, six vertices an edge,
    // when the mesh has adjacency and the shadow flag; none otherwise.
    void reserveShadowEdges();
    // The bytes of the vertex and index buffers a static mesh draws from:
    // a vertex record of the flags' attributes each, 4 a group index.
    std::uint64_t bufferBytes() const;
    // A static mesh's buffers charged as they will be made (whether or not
    // buffer objects exist here, so the writer counts what the player
    // makes); a dynamic mesh gives the charge back.
    void chargeBuffers();

    // Planes, areas and vertex normals from the positions; allocates nothing.
    void computeNormals();
    void computePlanes();
    // From the stored planes and areas; sets MESH_NORMALS.
    void computeVertexNormals();
    // The box's circumscribed sphere; the unit sphere at the origin without vertices.
    void computeBounds();
    // One group per material object in order of first use, material-less
    // triangles in a group without material; may set MESH_TRANSPARENT.
    void buildGroups();
    // The first edge joining a and b in either order, -1 for none. Linear.
    std::int32_t findEdge(std::uint32_t a, std::uint32_t b) const;
    // Edges and neighbours, edges found by vertex pair with findEdge's result.
    void buildAdjacency();
    // Needs current planes.
    void buildEdgePlanes();
    // Per-vertex frames from the texture-coordinate derivatives.
    void buildTangents();

    // The first triangle in index order that the segment from a to b
    // crosses from front to back. False without an edge-plane record per
    // triangle.
    bool intersectSegment(const Math::Vector3& a, const Math::Vector3& b, Math::Vector3& point,
                          std::uint32_t* index = nullptr) const;
    bool intersectRay(const Math::Vector3& origin, const Math::Vector3& direction, Math::Vector3& point,
                      std::uint32_t* index = nullptr) const;

    // Buffers and vertex arrays. Nothing here calls GL without the vertex
    // buffer object extension, except the client-array binding.
    // DYNAMIC to STATIC with both buffers uploaded.
    void createBuffers();
    // STATIC to DYNAMIC with both buffers gone.
    void deleteBuffers();
    void createVertexBuffer();
    // Leaves no element buffer bound.
    void createIndexBuffer();
    void deleteVertexBuffer();
    void deleteIndexBuffer();
    // From the buffers when the mesh is static and they exist (made here
    // when missing), else from client memory. The groups' bit 0 follows the
    // path taken, so a group never draws from an offset into nothing.
    void bindArrays();
    // Leaves both buffer bindings 0 and the arrays off.
    void unbindArrays();
    // Drops the element buffer binding of bindArrays, for index lists of
    // others drawn over these arrays.
    void unbindIndexBuffer();

    const std::array<std::int32_t, 4>& getOffsets() const { return m_offsets; }
    std::int32_t getStride() const { return m_stride; }
    std::uint32_t getVertexBufferName() const { return m_vertexBuffer; }
    std::uint32_t getIndexBufferName() const { return m_indexBuffer; }

    // Test hook: what the uploads read as their GL error (glGetError when null).
    using UploadErrorHook = unsigned (*)();
    static void setUploadErrorHook(UploadErrorHook hook);

private:
    bool segmentCrosses(std::size_t i, const Math::Vector3& a, const Math::Vector3& b,
                        Math::Vector3& point) const;
    bool insideEdgePlanes(std::size_t i, const Math::Vector3& p) const;
    void bindClientArrays();
    void bindBufferArrays();

    std::string m_name;
    std::uint16_t m_flags = MESH_NORMALS | MESH_STATIC;
    std::array<std::int32_t, 4> m_offsets{};
    std::int32_t m_stride = 0;
    std::uint32_t m_vertexBuffer = 0;
    std::uint32_t m_indexBuffer = 0;
    Core::ChargedArray<Vertex> m_vertices;
    Core::ChargedArray<Triangle> m_triangles;
    Core::ChargedArray<Edge> m_edges;
    Core::ChargedArray<TriangleNeighbours> m_neighbours;
    Core::ChargedArray<EdgePlanes> m_edgePlanes;
    Core::ChargedArray<VertexTangent> m_tangents;
    Core::ChargedArray<Math::Vector4> m_shadowEdges;
    Core::ChargedArray<Rend::PrimitiveGroup> m_groups;
    Core::MemoryCharge m_indexCharge;
    Core::MemoryCharge m_bufferCharge;
    Vis::BoundingSphere m_bounds{Math::Vector3(0, 0, 0), 1.0f};
};

using MeshCreator = Core::TypedCreator<Mesh>;

// Edges and neighbour records of triangles given as vertex triples. With
// keepFirstOnRepeat, a side that meets an edge whose second triangle is
// already this one writes it as the first, as the mesh's own build does; the
// LightWave import always writes the second.
// Both lists are made anew, the edges with room for three a triangle, so
// their charge follows the triangle count alone.
void buildAdjacency(const std::vector<std::array<std::uint32_t, 3>>& triangles, bool keepFirstOnRepeat,
                    Core::ChargedArray<Edge>& edges, Core::ChargedArray<TriangleNeighbours>& neighbours,
                    const std::string& what);

}
