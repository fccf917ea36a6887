/*
 * Two deformers that rotate vertices about Center by an angle that depends on where the vertex
 * lies. TwistController picks one instance of the twist template for its axis and runs it over the
 * whole mesh in blocks, while VortexController goes vertex by vertex and skips those outside its
 * sphere. Both evaluate their variables once per apply and overwrite positions in place, so they
 * build on what the mesh holds at that moment.
 */
#include "sg/controllers/TwistControllers.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kHalfPi = 3.1415927f / 2.0f;

// Vertices per block. It sizes both scratch arrays, so the stack use stays the same however large
// the mesh is.
constexpr std::size_t kBlock = 64;

// Turns the vertices about the axis Along, the coordinates First and
// Second in the order the rotation reads them. The axes are template
// arguments so the coordinates stay in registers: written through a
// runtime index they went through memory, and reading the vector back
// stalled on each vertex. A block at a time: the angles first, for many
// vertices at once, then the sine and cosine calls.
template <int Along, int First, int Second>
void twist(Core::ChargedArray<Vertex>& vertices, const Math::Vector3& center, float angle, float radius)
{
    float e[kBlock][3];
    float a[kBlock];
    for (std::size_t start = 0; start < vertices.size(); start += kBlock) {
        Vertex* const block = vertices.data() + start;
        // The last block may be shorter: 150 vertices go as 64, 64 and 22.
        const std::size_t count = std::min(kBlock, vertices.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            const Math::Vector3& p = block[i].position;
            e[i][0] = p.x - center.x;
            e[i][1] = p.y - center.y;
            e[i][2] = p.z - center.z;
            // Radius is the distance over which one full Angle builds up: offset 1 with Radius 2
            // gives half of Angle, offset −1 minus half. There is no limit beyond Radius, and the
            // caller has already ruled out 0.
            a[i] = angle * (e[i][Along] / radius);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float c = std::cos(a[i]);
            const float s = std::sin(a[i]);
            float turned[3] = {e[i][0], e[i][1], e[i][2]};
            // Both coordinates are copied out first, because the second formula still needs the
            // first one unturned.
            const float first = turned[First];
            const float second = turned[Second];
            turned[First] = c * first - s * second;
            turned[Second] = s * first + c * second;
            block[i].position.set(turned[0] + center.x, turned[1] + center.y, turned[2] + center.z);
        }
    }
}

}

TwistController::TwistController()
{
    setTypeName("Twist");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 1.0f);
    CV::declareFloat(*this, "Angle", "angle", 0.0f);
}

void TwistController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const int axis = CV::evaluateInteger(*this, "Axis", t);
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float angle = CV::evaluateFloat(*this, "Angle", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    if (angle == 0.0f || radius == 0.0f)
        return;
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    // Template arguments must be compile-time constants, hence one call per axis. The order of the
    // pair sets the sense of the turn: a positive angle carries First toward Second, so +x toward
    // +z for axis 1.
    switch (axis) {
    case 0:
        twist<0, 1, 2>(vertices, center, angle, radius);
        break;
    case 1:
        twist<1, 0, 2>(vertices, center, angle, radius);
        break;
    default:
        twist<2, 0, 1>(vertices, center, angle, radius);
        break;
    }
}

VortexController::VortexController()
{
    setTypeName("Vortex");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareFloat(*this, "Radius", "radius", 0.0f);
    CV::declareFloat(*this, "Angle", "angle", 0.0f);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
}

void VortexController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    // Out-of-range values go to the nearest end, so −1 turns about x and 9 about all three axes.
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 4);
    const float angle = CV::evaluateFloat(*this, "Angle", t);
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 m = v.position - center;
        const float l = m.length();
        // A vertex on Center has nothing to turn; with Radius 0 its falloff
        // would be 0/0.
        if (l > radius || l == 0.0f)
            continue;
        // Past the test above l is over 0 and at most radius, so radius is positive here and k
        // lies between 0 and 1.
        const float k = l / radius;
        const float near = 1.0f - k;
        // c is the vertex's offset along the turning axis, never longer than l, so the cosine
        // stays within a quarter turn of its peak. With Radius 2, a vertex at distance 1 turns by
        // 0.5 of Angle when c = 0, and by about 0.35 of it when c = 1.
        auto turn = [&](float c) { return angle * (near * std::cos(c / radius * kHalfPi)); };
        if (axis == 0) {
            // The angle is computed before set overwrites m. A positive angle carries +z toward +y
            // here, the reverse of TwistController about x; about y the two agree, and about z
            // they are opposite again.
            const float a = turn(m.x), ca = std::cos(a), sa = std::sin(a);
            m.set(m.x, ca * m.y + sa * m.z, -sa * m.y + ca * m.z);
        } else if (axis == 1) {
            const float a = turn(m.y), ca = std::cos(a), sa = std::sin(a);
            m.set(ca * m.x - sa * m.z, m.y, sa * m.x + ca * m.z);
        } else if (axis == 2) {
            const float a = turn(m.z), ca = std::cos(a), sa = std::sin(a);
            m.set(ca * m.x + sa * m.y, -sa * m.x + ca * m.y, m.z);
        } else {
            Math::Matrix4 rotation;
            // Each of the three angles comes from its own coordinate of the unturned offset, all
            // read before m is replaced.
            rotation.setRotationXYZ(turn(m.x), turn(m.y), turn(m.z));
            m = rotation.transformPoint(m);
        }
        v.position = m + center;
    }
}

}
