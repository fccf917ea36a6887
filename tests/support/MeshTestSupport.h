/*
 * Puts small meshes together by hand: vertices and triangles go into plain vectors, and the mesh
 * made from them has its planes computed before it is handed out. The mesh library is shared by
 * the whole process, so meshes a test leaves there remain until it is emptied.
 */
#pragma once

#include "rend/Shader.h"
#include "rend/State.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"

#include <vector>

namespace MeshTest {

inline SG::Vertex vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f)
{
    SG::Vertex result;
    result.position.set(x, y, z);
    // The normal is +z whatever the position, which suits flat meshes facing that way.
    result.normal.set(0, 0, 1);
    result.texCoord.set(u, v);
    return result;
}

inline SG::Triangle triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                             const Core::Ref<Rend::Shader>& material = {})
{
    SG::Triangle t;
    t.material = material;
    t.v = {a, b, c};
    return t;
}

// A shader whose blend state is enabled.
inline Core::Ref<Rend::Shader> blendShader(const std::string& name)
{
    Core::Ref<Rend::Shader> shader(new Rend::Shader(name));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
    blend->setEnabled(true);
    shader->addState(blend);
    return shader;
}

// A mesh of the vertices and triangles with current planes.
inline Core::Ref<SG::Mesh> makeMesh(const std::vector<SG::Vertex>& vertices,
                                    const std::vector<SG::Triangle>& triangles)
{
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(vertices, triangles));
    mesh->computePlanes();
    return mesh;
}

// Empties the process-wide mesh library.
inline void clearMeshLibrary()
{
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    // The list is asked for again on each pass, because removing a mesh changes it.
    while (!library.getMeshes().empty())
        library.remove(library.getMeshes().front());
}

}
