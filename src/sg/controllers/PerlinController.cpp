/*
 * Shifts a mesh's vertices in place by noise sampled at their position relative to Offset. apply
 * evaluates the variables, picks the noise function once by type and axis, and passes it to one
 * loop that moves the components chosen by the Displace bits. The shift adds to the positions as
 * they stand when apply runs, so earlier changes to them also change the noise sampled.
 */
#include "sg/controllers/PerlinController.h"

#include "math/Perlin.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <vector>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr std::int32_t kFixed = 1 | 2 | 4;
constexpr std::int32_t kAlongNormal = 8 | 16 | 32;

// Component i by the fixed bit 1 << i, else by the normal's bit 8 << i.
float displaced(float c, std::int32_t displace, int i, float normal, float scale, float w)
{
    // Displace 17 is 1 + 16: x moves by scale.x · w, y by normal.y · scale.y · w, and z returns
    // unchanged. With 1 and 8 both set, x takes this branch and its normal is not used.
    if (displace & (1 << i))
        return c + scale * w;
    if (displace & (8 << i))
        return c + normal * scale * w;
    return c;
}

// The noise of the chosen type is a template argument, so the per-vertex
// loop holds no dispatch and keeps the coordinates in registers.
template <class Noise>
void displaceVertices(Core::ChargedArray<Vertex>& vertices, std::int32_t displace, const Math::Vector3& offset,
                      const Math::Vector3& scale, Noise noise)
{
    for (Vertex& v : vertices) {
        // Copied before the position is set, so all three components move by one sample taken at
        // the unmoved point.
        const float x = v.position.x - offset.x;
        const float y = v.position.y - offset.y;
        const float z = v.position.z - offset.z;
        const float w = noise(x, y, z);
        v.position.set(displaced(x, displace, 0, v.normal.x, scale.x, w) + offset.x,
                       displaced(y, displace, 1, v.normal.y, scale.y, w) + offset.y,
                       displaced(z, displace, 2, v.normal.z, scale.z, w) + offset.z);
    }
}

}

// With these defaults x moves by noise1 of the y coordinate, so vertices of the same y shift
// alike.
PerlinController::PerlinController()
{
    setTypeName("Perlin");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareInteger(*this, "Displace", "displace", 1, true);
    CV::declareInteger(*this, "Type", "type", 0, true);
    CV::declareFloat(*this, "Frequency", "frequency", 1.0f);
    CV::declareVector3(*this, "Offset", "position", Math::Vector3(0, 0, 0));
    CV::declareVector3(*this, "Scale", "scale", Math::Vector3(1, 1, 1));
}

void PerlinController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    // Out-of-range numbers take the nearest choice: Axis 7 becomes 2, and Type 9 below becomes 3.
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2);
    const std::int32_t displace = CV::evaluateInteger(*this, "Displace", t);
    const int type = Math::clamp(CV::evaluateInteger(*this, "Type", t), 0, 3);
    const float frequency = CV::evaluateFloat(*this, "Frequency", t);
    const Math::Vector3 offset = CV::evaluateVector3(*this, "Offset", t);
    const Math::Vector3 scale = CV::evaluateVector3(*this, "Scale", t);
    // Without any of the six bits no component moves.
    if ((displace & (kFixed | kAlongNormal)) == 0)
        return;
    // The normals must match the positions as they are now, before the displacement. The fixed
    // bits alone do not read them, so that work is then skipped.
    if (displace & kAlongNormal)
        mesh->computeNormals();
    const Math::Perlin& perlin = Math::Perlin::instance();
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    switch (type) {
    case 0:
        if (axis == 0)
            displaceVertices(vertices, displace, offset, scale,
                             [&](float x, float, float) { return perlin.noise1(x); });
        else if (axis == 1)
            displaceVertices(vertices, displace, offset, scale,
                             [&](float, float y, float) { return perlin.noise1(y); });
        else
            displaceVertices(vertices, displace, offset, scale,
                             [&](float, float, float z) { return perlin.noise1(z); });
        break;
    case 1:
        // The pairs are (x, y), (y, z) and (z, y): axis 0 ignores z, while axes 1 and 2 both
        // ignore x and differ in the order of the arguments.
        if (axis == 0)
            displaceVertices(vertices, displace, offset, scale,
                             [&](float x, float y, float) { return perlin.noise2(x, y); });
        else if (axis == 1)
            displaceVertices(vertices, displace, offset, scale,
                             [&](float, float y, float z) { return perlin.noise2(y, z); });
        else
            displaceVertices(vertices, displace, offset, scale,
                             [&](float, float y, float z) { return perlin.noise2(z, y); });
        break;
    case 2:
        displaceVertices(vertices, displace, offset, scale,
                         [&](float x, float y, float z) { return perlin.noise3(x, y, z); });
        break;
    // Type 3, the one choice that uses frequency.
    default:
        displaceVertices(vertices, displace, offset, scale,
                         [&](float x, float y, float z) { return perlin.turbulence(x, y, z, frequency); });
        break;
    }
}

}
