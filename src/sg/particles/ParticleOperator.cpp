/*
 * Changes the records of a particle array in place, once per call, using the operator node's world
 * transform. The operators meet only in the record's fields: force gathered by RadialForce moves
 * nothing until ForceToVelocity turns it into velocity, so that one has to run later, before the
 * force is cleared. The others change velocity, position or energy directly. Each read takes its
 * fields in the order the matching write puts them, after the node record.
 */
#include "sg/particles/ParticleOperator.h"

#include "core/Streamable.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "sg/MissingNames.h"
#include "sg/nodes/NodeFields.h"
#include "sg/particles/Particles.h"

#include <cmath>

namespace SG {

namespace {

// A NaN energy fails the comparison too and counts as dead.
bool live(const Particle& p) { return p.energy > 0.0f; }

}

void RadialForce::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    const Math::Vector3 c = getWorldPosition();
    for (Particle& p : particles) {
        if (!live(p))
            continue;
        const Math::Vector3 s = p.position - c;
        const float d = s.length();
        // Dividing by d makes the push equally strong at every distance; a record exactly at the
        // centre has no direction and would divide by zero.
        if (d > 0.0f && d < m_radius)
            p.force += s * (m_strength / d) * dt;
    }
}

void RadialForce::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_radius);
    Core::readF32(in, m_strength);
}

void RadialForce::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_radius);
    Core::writeF32(out, m_strength);
}

void ReflectionPlane::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    const Math::Vector3 c = getWorldPosition();
    const Math::Vector3 n = getWorldAxisY();
    // Factor 0 gives an infinite loss: behind the plane is death.
    const float drain = (1.0f / m_factor) * dt;
    for (Particle& p : particles) {
        if (!live(p))
            continue;
        const float b = (p.position - c).dot(n);
        if (!(b < 0.0f))
            continue;
        // Both corrections are gradual. With a unit n, factor 2 and dt 0.1, a normal velocity of
        // -4 becomes -3.2 and a depth of -0.5 becomes -0.4.
        p.velocity -= n * (p.velocity.dot(n) * m_factor) * dt;
        p.position -= n * (b * m_factor) * dt;
        p.energy -= drain;
    }
}

void ReflectionPlane::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_factor);
}

void ReflectionPlane::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_factor);
}

void ReflectionSphere::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    const Math::Vector3 c = getWorldPosition();
    const float r2 = m_radius * m_radius;
    const float drain = (1.0f / m_factor) * dt;
    for (Particle& p : particles) {
        if (!live(p))
            continue;
        Math::Vector3 n = p.position - c;
        // A difference of squares, not a depth: radius 5 and distance 3 give 16, not 2. It needs n
        // before it is normalised.
        const float penetration = r2 - n.dot(n);
        if (!(penetration > 0.0f))
            continue;
        n.normalize();
        p.velocity -= n * (p.velocity.dot(n) * m_factor) * dt;
        // The minus sign turns the push outward: penetration 16, factor 0.5 and dt 0.1 move the
        // record 0.8 away from the centre.
        p.position -= n * (-penetration * m_factor) * dt;
        p.energy -= drain;
    }
}

void ReflectionSphere::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_radius);
    Core::readF32(in, m_factor);
}

void ReflectionSphere::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_radius);
    Core::writeF32(out, m_factor);
}

namespace {

// A stored flag without the planes themselves would test nothing.
bool lacksEdgePlanes(const Mesh& mesh)
{
    return !mesh.hasFlags(MESH_EDGE_PLANES) || mesh.getEdgePlanes().size() != mesh.getTriangleCount();
}

}

void ReflectionMesh::setMesh(const Core::Ref<Mesh>& mesh)
{
    // Null is accepted and turns apply into a no-op.
    m_mesh = mesh;
    if (m_mesh && lacksEdgePlanes(*m_mesh))
        m_mesh->buildEdgePlanes();
}

void ReflectionMesh::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    if (!m_mesh)
        return;
    Mesh& mesh = *m_mesh;
    // Built when the mesh was set; another node may have changed it since.
    if (lacksEdgePlanes(mesh))
        mesh.buildEdgePlanes();
    const Math::Matrix4& w = getWorldMatrix();
    // Taking each segment into mesh space once is cheaper than taking every triangle to world
    // space.
    const Math::Matrix4 inverse = w.inverse();
    // Leaves out the translation, which must not shift a direction.
    const Math::Matrix3 normalMatrix(w.get(0, 0), w.get(0, 1), w.get(0, 2), w.get(1, 0), w.get(1, 1), w.get(1, 2),
                                     w.get(2, 0), w.get(2, 1), w.get(2, 2));
    // Dead records too: they can still be put on the surface.
    for (Particle& p : particles) {
        const Math::Vector3 a = Math::transformPoint(inverse, p.position);
        const Math::Vector3 b = Math::transformPoint(inverse, p.position + p.velocity * dt);
        Math::Vector3 hit;
        std::uint32_t index = 0;
        if (!mesh.intersectSegment(a, b, hit, &index))
            continue;
        // With a unit m, factor 1 leaves only the sliding part and factor 2 mirrors: velocity (1,
        // -3, 0) against (0, 1, 0) becomes (1, 0, 0) or (1, 3, 0).
        const Math::Vector3 m = Math::transformVector(normalMatrix, mesh.getTriangle(index).plane.normal());
        // An instant change: no dt.
        p.velocity -= m * (p.velocity.dot(m) * m_factor);
        p.position = Math::transformPoint(w, hit);
    }
}

std::size_t ReflectionMesh::getWorkPerRecord() const
{
    // A segment test is a few products, a fraction of a record's step.
    constexpr std::size_t kTrianglesPerUnit = 8;
    // Integer division: 20 triangles cost 1 + 2 = 3, and fewer than 8 cost the same as no mesh.
    return 1 + (m_mesh ? m_mesh->getTriangleCount() / kTrianglesPerUnit : 0);
}

void ReflectionMesh::read(std::istream& in)
{
    Node::read(in);
    // Going through setMesh builds missing edge planes while loading.
    setMesh(findMesh(*this, Core::readString(in)));
    Core::readF32(in, m_factor);
}

void ReflectionMesh::write(std::ostream& out) const
{
    Node::write(out);
    writeName(out, m_mesh);
    Core::writeF32(out, m_factor);
}

void Force::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    // Shifts positions directly, so mass and velocity play no part.
    const Math::Vector3 step = getWorldAxisZ() * (m_strength * dt);
    for (Particle& p : particles)
        if (live(p))
            p.position += step;
}

void Force::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_strength);
}

void Force::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_strength);
}

void ForceToVelocity::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    // The force is read but not cleared, so a second pass before the clearing would count it
    // again.
    for (Particle& p : particles)
        if (live(p))
            p.velocity += p.force * p.inverseMass * dt;
}

void VortexForce::apply(Core::ChargedArray<Particle>& particles, float dt)
{
    if (m_radius == 0.0f)
        return;
    const Math::Vector3 c = getWorldPosition();
    const Math::Vector3 a = getWorldAxisY();
    Math::Vector3 u;
    Math::Vector3 w;
    // Builds two directions at right angles to the axis: z without its part along the axis, then
    // the cross product.
    if (-1.0f < a.z && a.z < 1.0f) {
        u = Math::Vector3(0, 0, 1) - a * a.z;
        u.normalize();
        w = a.cross(u);
    } else {
        // Along z that remainder would have no length to normalise, so a fixed pair serves: axis
        // (0, 0, 1) gives u = (1, 0, 0).
        u.set(a.z, 0, -a.x);
        w.set(0, 1, 0);
    }
    const Math::Matrix3 frame(u.x, u.y, u.z, w.x, w.y, w.z, a.x, a.y, a.z);
    // For a unit axis the rows are orthonormal, so the transpose is the inverse.
    const Math::Matrix3 back = frame.transposed();
    const float k = 1.0f / m_radius;
    for (Particle& p : particles) {
        if (!live(p))
            continue;
        const Math::Vector3 v = Math::transformVector(frame, p.position - c);
        // Includes the height along the axis, so the reach is a ball, not a cylinder.
        const float d = v.length();
        if (!(d <= m_radius))
            continue;
        // Radius 4, distance 2, exponent 2, strength 2 and dt 0.1 give 0.25 x 2 x 0.1 = 0.05
        // radians. A positive exponent turns the rim fastest.
        const float angle = std::pow(d * k, m_exponent) * m_strength * dt;
        const float cosine = std::cos(angle);
        const float sine = std::sin(angle);
        const Math::Vector3 turned(cosine * v.x - sine * v.y, sine * v.x + cosine * v.y, v.z);
        p.position = Math::transformVector(back, turned) + c;
    }
}

void VortexForce::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_radius);
    Core::readF32(in, m_strength);
    Core::readF32(in, m_exponent);
}

void VortexForce::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_radius);
    Core::writeF32(out, m_strength);
    Core::writeF32(out, m_exponent);
}

}
