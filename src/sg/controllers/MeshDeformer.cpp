/*
 * Decides whether a controller's owner has a mesh to deform, and bends such a mesh along an arc.
 * The bend takes each vertex into a frame centred on Center and turned by Axis and Direction,
 * curls that frame's y axis within its xy plane, and takes the result back. It overwrites the
 * positions the mesh holds at the call.
 */
#include "sg/controllers/MeshDeformer.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr std::size_t kBlock = 64;

}

// A returned model has a mesh, so callers use it without a check of their own.
Model* deformedModel(const Controller& controller)
{
    auto* model = dynamic_cast<Model*>(controller.getOwnerNode());
    if (!model || !model->isDrawable())
        return nullptr;
    const Core::Ref<Mesh>& mesh = model->getMesh();
    if (!mesh || mesh->hasFlags(MESH_STATIC))
        return nullptr;
    return model;
}

Mesh* deformedMesh(const Controller& controller)
{
    Model* model = deformedModel(controller);
    return model ? model->getMesh().get() : nullptr;
}

BendController::BendController()
{
    setTypeName("Bend");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(*this, "Radius", "radius", 1.0f);
    CV::declareFloat(*this, "Angle", "angle", 0.0f);
    CV::declareFloat(*this, "Direction", "direction", 0.0f);
}

void BendController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2);
    const float direction = CV::evaluateFloat(*this, "Direction", t);
    const float radius = CV::evaluateFloat(*this, "Radius", t);
    const float angle = CV::evaluateFloat(*this, "Angle", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);

    Math::Matrix4 a, b;
    if (axis == 0)
        a.setRotationX(-kHalfPi);
    else if (axis == 1)
        a.setRotationY(-kHalfPi);
    else
        a.setIdentity();
    b.setRotationZ(direction);
    const Math::Matrix4 r = a.multiply(b);
    // r only rotates, so its transpose undoes it.
    const Math::Matrix4 rt = r.transposed();

    // The arc's radius, chosen so that a vertex at y = radius turns by the whole angle. A radius
    // of 0 or an angle close to 0 gives 0, which leaves the mesh as it is and avoids dividing by k
    // below.
    const float k = Math::abs(angle) > 0.0001f ? radius / angle : 0.0f;
    if (k == 0.0f)
        return;
    // A block at a time: the arithmetic up to the angle first, for many
    // vertices at once, then the sine and cosine calls, which would
    // otherwise hold each vertex's division and transform back.
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    Math::Vector3 q[kBlock];
    float turn[kBlock];
    for (std::size_t start = 0; start < vertices.size(); start += kBlock) {
        Vertex* const block = vertices.data() + start;
        // The last block may be short: 100 vertices make blocks of 64 and 36.
        const std::size_t count = std::min(kBlock, vertices.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            q[i] = Math::transformPoint(r, block[i].position - center);
            turn[i] = kPi - q[i].y / k;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float c = std::cos(turn[i]);
            const float s = std::sin(turn[i]);
            // As turn starts from pi, a vertex with y 0 stays in place. For radius 2 and angle pi
            // / 2, k is about 1.27, and (0, 2, 0) lands near (1.27, 1.27, 0).
            const Math::Vector3 bent(k * c + k - c * q[i].x, k * s - q[i].x * s, q[i].z);
            block[i].position = Math::transformPoint(rt, bent) + center;
        }
    }
}

}
