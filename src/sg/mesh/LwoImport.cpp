#include "rend/State.h"
#include "sg/mesh/LwoReader.h"
#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"

#include <array>
#include <unordered_map>

namespace SG {

namespace {

constexpr LwoId kFace = lwoId("FACE");

// LightWave's axes are left-handed (z away from the viewer), the player's
// right-handed: z turns round, and so does every triangle's order, so that
// a face LightWave shows from the front stays a front face.
Math::Vector3 inPlayerAxes(const Math::Vector3& p) { return Math::Vector3(p.x, p.y, -p.z); }

std::array<std::uint32_t, 3> reversed(const std::array<std::uint32_t, 3>& v) { return {v[2], v[1], v[0]}; }

// The polygons that become triangles: faces of three corners after the
// reader's triangulation, numbered like the mesh's triangles.
bool makesTriangle(const LwoPolygon& polygon) { return polygon.type == kFace && polygon.count == 3; }

// Over the points as read, before seams split them: two triangles on either
// side of a seam stay neighbours.
void buildImportAdjacency(const LwoLayer& layer, Mesh& mesh)
{
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (const LwoPolygon& polygon : layer.polygons)
        if (makesTriangle(polygon))
            triangles.push_back(reversed({layer.corner(polygon, 0).point, layer.corner(polygon, 1).point,
                                          layer.corner(polygon, 2).point}));
    buildAdjacency(triangles, false, mesh.getEdges(), mesh.getNeighbours(), mesh.chargeName());
}

// (first value, 1 - second value) of a map entry.
Math::Vector2 flipped(const float* values) { return Math::Vector2(values[0], 1.0f - values[1]); }

}

Core::Ref<Mesh> MeshLibrary::importLWO(const Core::Resource& resource, std::string* problem)
{
    const auto* meshResource = dynamic_cast<const MeshResource*>(&resource);
    if (!meshResource) {
        if (problem)
            *problem = "not a mesh resource";
        return {};
    }
    std::unique_ptr<LwoLayer> layer =
        LwoReader::readMemory(resource.getName(), resource.getData(), resource.getSize(), problem);
    if (!layer)
        return {};

    const std::int32_t asked = meshResource->getFlagsValue();
    const LwoPointList& points = layer->points;
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(resource.getName());
    mesh->reserveGeometry(points.count(), layer->polygons.size());
    std::uint16_t flags = MESH_NORMALS | MESH_STATIC;
    for (std::size_t i = 0; i < points.count(); ++i) {
        Vertex vertex;
        vertex.position = inPlayerAxes(points.positions[i]);
        vertex.normal = inPlayerAxes(points.normals[i]);
        mesh->getVertices().push_back(vertex);
    }
    if (asked & MESH_ADJACENCY)
        buildImportAdjacency(*layer, *mesh);

    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    // Discontinuous entry (map << 32 | entry) to the vertex made for it.
    std::unordered_map<std::uint64_t, std::uint32_t> seamVertices;
    // By surface, its material.
    std::vector<Core::Ref<Rend::Shader>> materials(layer->surfaces.size());
    std::vector<bool> resolved(layer->surfaces.size(), false);
    for (const LwoPolygon& polygon : layer->polygons) {
        if (polygon.type != kFace)
            continue;
        std::array<std::uint32_t, 3> v{};
        const bool triangle = makesTriangle(polygon);
        for (std::uint32_t k = 0; k < polygon.count; ++k) {
            const LwoCorner& corner = layer->corner(polygon, k);
            std::uint32_t vertex = corner.point;
            if (polygon.textureMap != kLwoNone) {
                flags |= MESH_TEXCOORDS;
                const LwoVertexMap& map = layer->vertexMaps[polygon.textureMap];
                // A point the map has no entry for reads (0, 0).
                const float none[2] = {0.0f, 0.0f};
                vertices[vertex].texCoord =
                    flipped(corner.mapEntry != kLwoNone ? map.entry(corner.mapEntry) : none);
                if (corner.polygonMap != kLwoNone) {
                    const std::uint64_t key = std::uint64_t(corner.polygonMap) << 32 | corner.polygonMapEntry;
                    const auto [at, added] = seamVertices.emplace(key, static_cast<std::uint32_t>(vertices.size()));
                    if (added) {
                        // A copy: growing the array moves the one it names.
                        const Vertex seam = vertices[vertex];
                        vertices.push_back(seam);
                    }
                    vertex = at->second;
                    const LwoPolygonMapEntry& entry =
                        layer->polygonMaps[corner.polygonMap].entries[corner.polygonMapEntry];
                    vertices[vertex].texCoord = flipped(entry.values.data());
                }
            }
            if (k < 3)
                v[k] = vertex;
        }

        // Every face has a surface: the reader gives "Default" to those without.
        if (!resolved[polygon.surface]) {
            materials[polygon.surface] = Materials::findOrCreate(layer->surfaces[polygon.surface].name);
            resolved[polygon.surface] = true;
        }
        const Core::Ref<Rend::Shader>& material = materials[polygon.surface];
        if (material && material->isStateEnabled(Rend::StateKind::Blend))
            flags |= MESH_TRANSPARENT;
        if (!triangle)
            continue;
        Triangle t;
        t.material = material;
        t.v = reversed(v);
        // The mirror keeps n . p, so d stays.
        t.plane = Math::Plane(inPlayerAxes(polygon.normal), polygon.d);
        mesh->getTriangles().push_back(t);
    }
    LwoReader::free(std::move(layer));
    // Seams add vertices, and polygons of other kinds no triangle: the
    // charge ends at what the mesh holds.
    mesh->getVertices().shrink_to_fit();
    mesh->getTriangles().shrink_to_fit();

    mesh->setFlags(flags);
    mesh->buildGroups();
    mesh->computeBounds();
    add(mesh);
    return mesh;
}

}
