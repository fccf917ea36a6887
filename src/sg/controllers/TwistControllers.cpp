#include "sg/controllers/TwistControllers.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <cmath>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kHalfPi = 3.1415927f / 2.0f;

// The coordinate along the axis and the two turned ones, in the order the
// rotation reads them.
struct TwistAxes {
    int along;
    int first;
    int second;
};

TwistAxes twistAxes(int axis)
{
    switch (axis) {
    case 0:
        return {0, 1, 2};
    case 1:
        return {1, 0, 2};
    default:
        return {2, 0, 1};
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
    const TwistAxes axes = twistAxes(CV::evaluateInteger(*this, "Axis", t));
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float angle = CV::evaluateFloat(*this, "Angle", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    if (angle == 0.0f || radius == 0.0f)
        return;
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - center;
        const float a = angle * (e[axes.along] / radius);
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float first = e[axes.first];
        const float second = e[axes.second];
        e[axes.first] = c * first - s * second;
        e[axes.second] = s * first + c * second;
        v.position = e + center;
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
        const float k = l / radius;
        const float near = 1.0f - k;
        auto turn = [&](float c) { return angle * (near * std::cos(c / radius * kHalfPi)); };
        if (axis == 0) {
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
            rotation.setRotationXYZ(turn(m.x), turn(m.y), turn(m.z));
            m = rotation.transformPoint(m);
        }
        v.position = m + center;
    }
}

}
