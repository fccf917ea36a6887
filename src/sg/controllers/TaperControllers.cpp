/*
 * Two mesh deformers that scale the two coordinates across a chosen axis by an amount that changes
 * along it. Each apply gets its mesh from deformedMesh, evaluates its variables once at t and
 * returns early when they switch it off. Every vertex is then handled as an offset from Center:
 * ramp turns the driving coordinate into a position along the taper, taperScale turns that into a
 * multiplier, and the position is written back in place.
 */
#include "sg/controllers/TaperControllers.h"

#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

namespace SG {

namespace CV = ControllerVariables;

namespace {

// The driving coordinate and the two scaled ones (A, then B) of an axis.
struct TaperAxes {
    int driving;
    int a;
    int b;
};

TaperAxes taperAxes(int axis)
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

// Needs a radius other than 0. The floor also catches negative quotients, so with Radius 2 an
// offset of 1 gives 0.5 while every offset of 0.02 or less gives 0.01.
float ramp(const Math::Vector3& e, int driving, float radius)
{
    const float q = e[driving] / radius;
    return q > 0.01f ? q : 0.01f;
}

// g = 0 leaves the size alone and g = 1 gives exactly the factor. Nothing caps g: factor 0.5 gives
// 0.75 at g = 0.5, 0 at g = 2 and a mirrored cross-section beyond that.
float taperScale(float factor, float g) { return (factor - 1.0f) * g + 1.0f; }

}

Taper1DController::Taper1DController()
{
    setTypeName("Taper1D");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 0.0f);
    CV::declareFloat(*this, "Factor", "factor", 0.0f);
}

void Taper1DController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const TaperAxes axes = taperAxes(CV::evaluateInteger(*this, "Axis", t));
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    // A Factor of 0, which is also the declared default, means off and not a taper to a point.
    const float factor = CV::evaluateFloat(*this, "Factor", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    // A zero radius would make every ramp infinite or undefined.
    if (factor == 0.0f || radius == 0.0f)
        return;
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - center;
        const float s = taperScale(factor, ramp(e, axes.driving, radius));
        e[axes.a] *= s;
        e[axes.b] *= s;
        v.position = e + center;
    }
}

Taper2DController::Taper2DController()
{
    setTypeName("Taper2D");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 0.0f);
    CV::declareFloat(*this, "FactorA", "factor a", 0.0f);
    CV::declareFloat(*this, "FactorB", "factor b", 0.0f);
}

void Taper2DController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const int axis = CV::evaluateInteger(*this, "Axis", t);
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float factorA = CV::evaluateFloat(*this, "FactorA", t);
    const float factorB = CV::evaluateFloat(*this, "FactorB", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    // Only both factors at 0 switch it off. A single 0 still tapers its coordinate by 1 − g, down
    // to nothing at g = 1.
    if (factorA == 0.0f && factorB == 0.0f)
        return;
    // Any other axis leaves every offset as it was, so nothing moves; a zero
    // radius would make the ramps infinite or undefined.
    if (axis < 0 || axis > 2 || radius == 0.0f)
        return;
    const TaperAxes axes = taperAxes(axis);
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - center;
        const float g = ramp(e, axes.driving, radius);
        e[axes.a] *= taperScale(factorA, g);
        e[axes.b] *= taperScale(factorB, g);
        v.position = e + center;
    }
}

}
