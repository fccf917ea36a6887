#pragma once

// What every mesh that loads must hold, for the mesh fuzz targets: indices
// below the vertex count, one tangent per vertex, derived records one per
// triangle, and group ranges that cover their indices.
#include "core/CreatorRegistry.h"
#include "core/Property.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace MeshCheck {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline void checkGroups(const std::vector<Rend::PrimitiveGroup>& groups, std::uint32_t vertexCount)
{
    for (const Rend::PrimitiveGroup& group : groups) {
        require(group.getCount() <= group.getCapacity());
        for (std::uint32_t i = 0; i < group.getCount(); ++i) {
            const std::uint32_t index = group.getIndex(i);
            require(index < vertexCount);
            require(group.getMinIndex() <= index && index <= group.getMaxIndex());
        }
    }
}

inline void checkMesh(const SG::Mesh& mesh)
{
    const std::uint32_t vertices = mesh.getVertexCount();
    for (const SG::Triangle& t : mesh.getTriangles())
        for (const std::uint32_t v : t.v)
            require(v < vertices);
    checkGroups(mesh.getGroups(), vertices);
    if (mesh.hasFlags(SG::MESH_TANGENTS))
        require(mesh.getTangents().size() == vertices);
    if (mesh.hasFlags(SG::MESH_EDGE_PLANES))
        require(mesh.getEdgePlanes().size() == mesh.getTriangleCount());
    if (!mesh.getNeighbours().empty())
        require(mesh.getNeighbours().size() == mesh.getTriangleCount());
    for (const SG::Edge& edge : mesh.getEdges()) {
        require(edge.first >= 0 && std::uint32_t(edge.first) < vertices);
        require(edge.second >= 0 && std::uint32_t(edge.second) < vertices);
        require(edge.firstTriangle >= 0 && std::uint32_t(edge.firstTriangle) < mesh.getTriangleCount());
        require(edge.secondTriangle >= -1 && edge.secondTriangle < std::int32_t(mesh.getTriangleCount()));
    }
}

inline void registerCoreClasses()
{
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        return true;
    }();
    (void)registered;
}

// Reads the bytes as the data of a mesh resource of that name and flags, the
// way a package does, and returns the mesh it built (after checking it), or
// none. The mesh and shader libraries are emptied again, so that what one
// input names does not pile up.
inline Core::Ref<SG::Mesh> readResource(const std::string& name, const std::uint8_t* data, std::size_t size,
                                        std::int32_t flags)
{
    registerCoreClasses();
    SG::MeshResource source;
    source.setName(name);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::copy(data, data + size, bytes.get());
    source.setData(std::move(bytes), static_cast<std::uint32_t>(size));
    dynamic_cast<Core::IntegerProperty&>(*source.find("Flags")).setValue(flags);
    std::stringstream record;
    source.Core::Resource::write(record);

    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->read(record);
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    Core::Ref<SG::Mesh> mesh = library.find(name);
    require(library.getMeshes().size() <= 1);
    if (mesh)
        checkMesh(*mesh);
    while (!library.getMeshes().empty())
        library.remove(library.getMeshes().front());
    Rend::ShaderLibrary::destroy();
    return mesh;
}

}
