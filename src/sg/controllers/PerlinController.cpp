#include "sg/controllers/PerlinController.h"

#include "math/Perlin.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr std::int32_t kFixed = 1 | 2 | 4;
constexpr std::int32_t kAlongNormal = 8 | 16 | 32;

float noiseAt(const Math::Perlin& perlin, int type, int axis, const Math::Vector3& v, float frequency)
{
    switch (type) {
    case 0:
        return perlin.noise1(v[axis]);
    case 1:
        if (axis == 0)
            return perlin.noise2(v.x, v.y);
        if (axis == 1)
            return perlin.noise2(v.y, v.z);
        return perlin.noise2(v.z, v.y);
    case 2:
        return perlin.noise3(v.x, v.y, v.z);
    default:
        return perlin.turbulence(v.x, v.y, v.z, frequency);
    }
}

// Component i by the fixed bit 1 << i, else by the normal's bit 8 << i.
float displaced(float c, std::int32_t displace, int i, float normal, float scale, float w)
{
    if (displace & (1 << i))
        return c + scale * w;
    if (displace & (8 << i))
        return c + normal * scale * w;
    return c;
}

}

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
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2);
    const std::int32_t displace = CV::evaluateInteger(*this, "Displace", t);
    const int type = Math::clamp(CV::evaluateInteger(*this, "Type", t), 0, 3);
    const float frequency = CV::evaluateFloat(*this, "Frequency", t);
    const Math::Vector3 offset = CV::evaluateVector3(*this, "Offset", t);
    const Math::Vector3 scale = CV::evaluateVector3(*this, "Scale", t);
    // Without any of the six bits no component moves.
    if ((displace & (kFixed | kAlongNormal)) == 0)
        return;
    if (displace & kAlongNormal)
        mesh->computeNormals();
    const Math::Perlin& perlin = Math::Perlin::instance();
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - offset;
        const float w = noiseAt(perlin, type, axis, e, frequency);
        e.set(displaced(e.x, displace, 0, v.normal.x, scale.x, w), displaced(e.y, displace, 1, v.normal.y, scale.y, w),
              displaced(e.z, displace, 2, v.normal.z, scale.z, w));
        v.position = e + offset;
    }
}

}
