/*
 * Puts a mesh on a node and carries a dynamic mesh through a frame: preUpdate puts the stored
 * positions back, the controllers then move vertices, and postUpdate works out normals and bounds
 * from the result. setMesh is the one place where the stored positions are taken, so vertices
 * moved before that call become the rest shape. read ends in setMesh too, so a streamed model
 * starts like one set in code.
 */
#include "sg/nodes/Model.h"

#include "core/Streamable.h"
#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"

#include <algorithm>

namespace SG {

Model::Model()
{
    setDrawable(true);
}

void Model::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    m_restPositions.clear();
    if (!m_mesh) {
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), 1.0f));
        return;
    }
    if (m_mesh->hasFlags(MESH_TRANSPARENT))
        markTransparent();
    else
        clearTransparent();
    if (m_mesh->hasFlags(MESH_DYNAMIC)) {
        m_restPositions.reserve(m_mesh->getVertexCount(), chargeName());
        for (const Vertex& v : m_mesh->getVertices())
            m_restPositions.push_back(v.position);
    }
    setLocalBounds(m_mesh->getBounds());
}

std::uint64_t Model::chargedBytes() const
{
    // The positions as set: vertices a controller adds later keep theirs.
    return m_restPositions.getChargedBytes();
}

void Model::preUpdate(float)
{
    if (!isDrawable() || !m_mesh || getControllerCount() == 0 || !m_mesh->hasFlags(MESH_DYNAMIC) ||
        m_restPositions.empty())
        return;
    Core::ChargedArray<Vertex>& vertices = m_mesh->getVertices();
    // The mesh may have gained or lost vertices since setMesh; the smaller count stays inside both
    // arrays. With 100 stored and 120 now, the first 100 go back.
    const std::size_t count = std::min(vertices.size(), m_restPositions.size());
    for (std::size_t i = 0; i < count; ++i)
        vertices[i].position = m_restPositions[i];
}

void Model::postUpdate(float)
{
    if (!isDrawable() || !m_mesh || !m_mesh->hasFlags(MESH_DYNAMIC))
        return;
    m_mesh->computeNormals();
    m_mesh->computeBounds();
    setLocalBounds(m_mesh->getBounds());
}

void Model::render(Rend::Renderer& renderer)
{
    const Math::Vector3& scale = getScale();
    if (m_mesh && scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f)
        drawModel(renderer, *this);
}

void Model::read(std::istream& in)
{
    Node::read(in);
    setMesh(findMesh(*this, Core::readString(in)));
}

void Model::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeString(out, m_mesh ? m_mesh->getName() : std::string());
}

}
