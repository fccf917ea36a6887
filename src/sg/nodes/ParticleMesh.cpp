/*
 * Draws a mesh as depth-sorted sprites. setMesh copies the vertex positions into m_positions and
 * gives m_depths and m_order the same length; render refills the lists in place without resizing
 * them, then passes the node to drawParticleMesh. Vertices added to the mesh later are therefore
 * not shown until setMesh runs again.
 */
#include "sg/nodes/ParticleMesh.h"

#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SG {

ParticleMesh::ParticleMesh()
{
    setDrawable(true);
}

void ParticleMesh::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_positions.clear();
    m_depths.clear();
    m_order.clear();
    m_mesh = mesh;
    if (!mesh)
        return;
    setLocalBounds(mesh->getBounds());
    const std::vector<Vertex>& vertices = mesh->getVertices();
    const std::string what = chargeName();
    m_positions.reserve(vertices.size(), what);
    m_depths.reserve(vertices.size(), what);
    m_order.reserve(vertices.size(), what);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        m_positions.push_back(vertices[i].position);
        m_depths.push_back(0.0f);
        m_order.push_back(static_cast<std::uint32_t>(i));
    }
}

std::uint64_t ParticleMesh::chargedBytes() const
{
    const std::uint64_t n = m_mesh ? m_mesh->getVertices().size() : 0;
    return Core::ChargedArray<Math::Vector3>::bytesFor(n) + Core::ChargedArray<float>::bytesFor(n) +
           Core::ChargedArray<std::uint32_t>::bytesFor(n);
}

void ParticleMesh::setMaterial(const Core::Ref<Rend::Shader>& material)
{
    m_material = material;
    // Both branches act, so replacing a blended material with an opaque one takes the mark off
    // again.
    if (blends(material))
        markTransparent();
    else
        clearTransparent();
}

void ParticleMesh::render(Rend::Renderer& renderer)
{
    // The negated test also rejects a NaN size.
    if (!m_mesh || !(m_size > 0.0f))
        return;
    const Math::Matrix4& world = getWorldMatrix();
    const Math::Plane& nearPlane = renderer.getFrustum().plane(Vis::Frustum::kNear);
    const bool dynamic = m_mesh->hasFlags(MESH_DYNAMIC);
    // A shared mesh may have fewer vertices now than when it was set.
    const std::size_t refreshed = dynamic ? std::min(m_positions.size(), m_mesh->getVertices().size()) : 0;
    // With 100 listed positions and a dynamic mesh that now has 80 vertices, the first 80 are read
    // again and the last 20 keep their earlier places.
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        m_order[i] = static_cast<std::uint32_t>(i);
        if (i < refreshed)
            m_positions[i] = m_mesh->getVertices()[i].position;
        m_depths[i] = nearPlane.distance(world.transformPoint(m_positions[i]));
    }
    // NaN would break the strict weak order the sort needs; it draws last.
    const auto key = [this](std::uint32_t i) {
        const float depth = m_depths[i];
        return std::isnan(depth) ? -std::numeric_limits<float>::infinity() : depth;
    };
    // Depths 2, 9, 5 give the order 1, 2, 0.
    std::sort(m_order.begin(), m_order.end(), [&key](std::uint32_t a, std::uint32_t b) { return key(a) > key(b); });
    drawParticleMesh(renderer, *this);
}

void ParticleMesh::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_size);
    // The setters are used here so that the lists are filled and the transparency mark follows the
    // material.
    setMesh(findMesh(*this, Core::readString(in)));
    setMaterial(readMaterial(*this, in));
}

void ParticleMesh::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_size);
    writeName(out, m_mesh);
    writeName(out, m_material);
}

}
