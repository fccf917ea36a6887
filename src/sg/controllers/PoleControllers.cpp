/*
 * Pulls vertices near a centre, in place, with a weight that falls from 1 at the centre to 0 at
 * the radius. Both controllers turn a vertex into an offset from Center, ask poleWeight for its
 * share, move the offset and add Center back. Both return before the loop on a zero radius,
 * because poleWeight divides by it.
 */
#include "sg/controllers/PoleControllers.h"

#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <cmath>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kHalfPi = 3.1415927f / 2.0f;

// The falloff weight of offset d, or 0 when the vertex takes no part.
float poleWeight(const Math::Vector3& d, float radius)
{
    // Comparing squares spares the square root for vertices outside and lets a negative radius act
    // like its positive twin; the cosine is even, so the weight agrees.
    if (d.lengthSquared() > radius * radius)
        return 0.0f;
    const float w = std::cos(d.length() / radius * kHalfPi);
    // At the rim the rounded cosine can land just beside 0 or below it; the cut keeps such a
    // vertex still. Halfway out the weight is cos(π/4), about 0.707.
    return w < 0.000001f ? 0.0f : w;
}

}

Pole1DController::Pole1DController()
{
    setTypeName("Pole1D");
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareVector3(*this, "Direction", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 0.0f);
    CV::declareFloat(*this, "Factor", "factor", 0.0f);
}

void Pole1DController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float factor = CV::evaluateFloat(*this, "Factor", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    const Math::Vector3 direction = CV::evaluateVector3(*this, "Direction", t);
    if (radius == 0.0f || factor == 0.0f)
        return;
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 d = v.position - center;
        const float w = poleWeight(d, radius);
        if (w == 0.0f)
            continue;
        // Direction is not normalised, so its length counts: (0, 2, 0) with Factor 3 and weight
        // 0.5 moves the vertex 3 along y.
        d += direction * (w * factor);
        v.position = d + center;
    }
}

Pole2DController::Pole2DController()
{
    setTypeName("Pole2D");
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareVector3(*this, "Direction", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 0.0f);
    CV::declareFloat(*this, "FactorA", "factor a", 0.0f);
    CV::declareFloat(*this, "FactorB", "factor b", 0.0f);
}

void Pole2DController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float factorA = CV::evaluateFloat(*this, "FactorA", t);
    const float factorB = CV::evaluateFloat(*this, "FactorB", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    Math::Vector3 direction = CV::evaluateVector3(*this, "Direction", t);
    if (radius == 0.0f || factorA == 0.0f || factorB == 0.0f)
        return;
    direction.normalize();
    const Math::Vector3 along = direction * factorA;
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 d = v.position - center;
        const float w = poleWeight(d, radius);
        if (w == 0.0f)
            continue;
        const Math::Vector3 n = d.normalized();
        // Direction (0, 5, 0), FactorA 2, FactorB 1 and weight 0.5 move a vertex that lies
        // straight out along x by (0.5, 1, 0).
        d += (along + n * factorB) * w;
        v.position = d + center;
    }
}

}
