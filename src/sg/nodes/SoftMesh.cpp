/*
 * Simulates a mesh as points joined by springy edges and writes the result straight back into the
 * mesh's vertices. Setting the mesh, directly or through read(), rebuilds the points and
 * constraints; postUpdate() then turns the vertices, integrates them and corrects the edges in one
 * pass, and render() draws the changed mesh. The body keeps the previous positions while the
 * current ones live in the mesh, so an index must mean the same vertex in both.
 */
#include "sg/nodes/SoftMesh.h"

#include "math/Matrix4.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>

namespace SG {

SoftMesh::SoftMesh()
{
    setDrawable(true);
}

void SoftMesh::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    setLocalBounds(mesh ? mesh->getBounds() : Vis::BoundingSphere(Math::Vector3(0, 0, 0), 1.0f));
    initSoftBody();
}

SoftMesh::Plan SoftMesh::plan() const
{
    Plan planned;
    if (!m_mesh || m_mesh->getEdges().empty())
        return planned;
    const std::size_t vertices = m_mesh->getVertices().size();
    planned.points = vertices;
    // This test must accept the same edges as the one in initSoftBody(), because the room reserved
    // there and the bytes reported by chargedBytes() both rest on this count.
    for (const Edge& edge : m_mesh->getEdges())
        if (edge.second != -1 && edge.first >= 0 && std::size_t(edge.first) < vertices && edge.second >= 0 &&
            std::size_t(edge.second) < vertices)
            ++planned.constraints;
    return planned;
}

std::uint64_t SoftMesh::chargedBytes() const
{
    const Plan planned = plan();
    return Core::ChargedArray<SoftPoint>::bytesFor(planned.points) +
           Core::ChargedArray<SoftConstraint>::bytesFor(planned.constraints);
}

void SoftMesh::initSoftBody()
{
    m_points.clear();
    m_constraints.clear();
    const Plan planned = plan();
    if (planned.points == 0)
        return;
    const std::string what = chargeName();
    m_points.reserve(planned.points, what);
    m_constraints.reserve(planned.constraints, what);
    const std::vector<Vertex>& vertices = m_mesh->getVertices();
    // The previous position equals the current one, so the body starts at rest.
    for (const Vertex& v : vertices)
        m_points.push_back(SoftPoint{0, v.position, Math::Vector3(0, 0, 0)});
    const auto valid = [&vertices](std::int32_t i) { return i >= 0 && std::size_t(i) < vertices.size(); };
    for (const Edge& edge : m_mesh->getEdges()) {
        if (edge.second == -1 || !valid(edge.first) || !valid(edge.second))
            continue;
        const Math::Vector3 d = vertices[std::size_t(edge.second)].position - vertices[std::size_t(edge.first)].position;
        m_constraints.push_back(
            SoftConstraint{std::uint32_t(edge.first), std::uint32_t(edge.second), d.dot(d)});
    }
}

void SoftMesh::postUpdate(float)
{
    if (!m_mesh)
        return;
    Core::ChargedArray<Vertex>& vertices = m_mesh->getVertices();
    // A shared mesh may have changed its size since the set-up.
    const std::size_t count = std::min(m_points.size(), vertices.size());
    if (count == 0)
        return;
    const float dt = Rend::Renderer::instance ? static_cast<float>(Rend::Renderer::instance->getFrameTime()) : 0.0f;
    // m_lastPosition is recorded before the reset at the end of the step, so dp compares the
    // positions met by two successive steps.
    const Math::Vector3 dp = getPosition() - m_lastPosition;
    const Math::Vector3 dr = (getRotation() - m_lastRotation) * dt;
    m_lastPosition = getPosition();
    m_lastRotation = getRotation();

    Math::Matrix4 rotation;
    rotation.setRotationHPB(dr.x, dr.y, dr.z);
    // Only the current positions turn. The previous ones stay, so the turn also enters the
    // integration below as speed.
    for (std::size_t i = 0; i < count; ++i)
        vertices[i].position = Math::transformPoint(rotation, vertices[i].position);

    SoftPoint& anchor = m_points[0];
    anchor.pinned = 1;
    anchor.previousPosition += dp;
    vertices[0].position = anchor.previousPosition;
    const float dt2 = dt * dt;
    for (std::size_t i = 0; i < count; ++i) {
        SoftPoint& point = m_points[i];
        point.acceleration.set(0, 0, 0);
        if (point.pinned)
            continue;
        // Speed is implied by the last move: a coordinate that went from 2 to 3 goes on to 4, and
        // 3 becomes the previous one.
        const Math::Vector3 x = vertices[i].position;
        vertices[i].position = x + (x - point.previousPosition) + point.acceleration * dt2;
        point.previousPosition = x;
    }
    for (const SoftConstraint& c : m_constraints) {
        if (c.first >= count || c.second >= count)
            continue;
        Math::Vector3& a = vertices[c.first].position;
        Math::Vector3& b = vertices[c.second].position;
        Math::Vector3 d = b - a;
        const float denominator = d.dot(d) + c.restLengthSquared;
        // Both ends at one place with no rest length: nothing to correct.
        if (denominator == 0.0f)
            continue;
        // Corrects the length without a square root. At rest length the factor is 1/2 - 1/2 = 0.
        // At twice a rest length of 1 it is 1/5 - 1/2 = -0.3, so each free end moves 0.3 inward
        // and the length drops from 2 to 1.4.
        d = d * (c.restLengthSquared / denominator - 0.5f);
        if (!m_points[c.first].pinned)
            a -= d * 0.5f;
        if (!m_points[c.second].pinned)
            b += d * 0.5f;
    }
    vertices[0].position = anchor.previousPosition;

    m_mesh->computeBounds();
    m_mesh->computeNormals();
    // The movement is now part of the vertices, so the transform is cleared to keep it from
    // counting twice.
    setPosition(Math::Vector3(0, 0, 0));
    setRotation(Math::Vector3(0, 0, 0));
    setLocalBounds(m_mesh->getBounds());
}

void SoftMesh::render(Rend::Renderer& renderer)
{
    if (m_mesh)
        drawMesh(renderer, *m_mesh);
}

void SoftMesh::read(std::istream& in)
{
    Node::read(in);
    setMesh(findMesh(*this, Core::readString(in)));
}

void SoftMesh::write(std::ostream& out) const
{
    Node::write(out);
    writeName(out, m_mesh);
}

}
