/*
 * Deforms a model's vertices so that each follows the node's motion late, by a delay that grows
 * with its distance from the model's origin. Linking reserves room for a rest copy of the mesh,
 * which apply fills once it reaches a deformable mesh. Both controllers share applyLagging and
 * differ in the function that places a vertex at its lagged time. Positions come from the rest
 * copy rather than the last frame's result, so the deformation does not build up.
 */
#include "sg/controllers/LaggingControllers.h"

#include "math/Matrix3.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Model.h"

namespace SG {

namespace CV = ControllerVariables;

namespace {

void declareLagging(Controller& controller)
{
    CV::declareInteger(controller, "Invert", "invert", 0, true);
    CV::declareFloat(controller, "LagRate", "lag rate", 0.25f);
}

Math::Matrix3 rotationAt(const Node& node, float t)
{
    const Math::Vector3 rotation = node.getRotationAt(t);
    Math::Matrix3 m;
    m.setRotationHPB(rotation.x, rotation.y, rotation.z);
    return m;
}

// The transpose of a rotation matrix is its inverse, so inverse turns v the opposite way.
Math::Vector3 rotate(const Math::Matrix3& m, const Math::Vector3& v, bool inverse)
{
    return inverse ? m.transposed().transformVector(v) : m.transformVector(v);
}

// Each vertex takes the place that where() gives it at its own lagged time,
// from its rest position; nothing moves while the lag rate is 0.
template <typename Where>
void applyLagging(Controller& controller, LaggingVertices& rest, float t, Where where)
{
    Model* model = deformedModel(controller);
    if (!model)
        return;
    Mesh& mesh = *model->getMesh();
    // Runs before the lag rate is checked, so the rest shape is taken even while the rate is 0.
    rest.capture(mesh, controller);
    const bool invert = CV::evaluateInteger(controller, "Invert", t) > 0;
    const float lagRate = CV::evaluateFloat(controller, "LagRate", t);
    if (lagRate == 0.0f)
        return;
    Core::ChargedArray<Vertex>& vertices = mesh.getVertices();
    // With a LagRate of 0.25, a vertex 4 units from the origin takes its place from time t - 1,
    // one at the origin from t itself.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i].position = where(*model, t - lagRate * rest.distances()[i], rest.positions()[i], invert);
    // The vertices now carry the rotation, so leaving it on the node would turn them twice.
    model->setRotation(Math::Vector3(0, 0, 0));
}

// A package's deformer has its room when it is linked, not in its first
// frame.
void reserveLinked(const Controller& controller, LaggingVertices& rest)
{
    if (Model* model = deformedModel(controller))
        rest.reserve(*model->getMesh(), controller);
}

}

std::uint64_t LaggingVertices::bytesFor(const Controller& owner)
{
    const Model* model = deformedModel(owner);
    const std::uint64_t n = model ? model->getMesh()->getVertices().size() : 0;
    return Core::ChargedArray<Math::Vector3>::bytesFor(n) + Core::ChargedArray<float>::bytesFor(n);
}

void LaggingVertices::reserve(const Mesh& mesh, const Controller& owner)
{
    const std::size_t count = mesh.getVertices().size();
    if (m_positions.capacity() == count)
        return;
    const std::string what = owner.chargeName();
    m_positions.clear();
    m_distances.clear();
    m_positions.reserve(count, what);
    m_distances.reserve(count, what);
}

void LaggingVertices::capture(const Mesh& mesh, const Controller& owner)
{
    const std::vector<Vertex>& vertices = mesh.getVertices();
    // Only the count is compared, so the positions apply writes into the mesh are not captured
    // again as rest positions.
    if (!m_positions.empty() && m_positions.size() == vertices.size())
        return;
    // Within the room linking reserved while the count holds.
    reserve(mesh, owner);
    m_positions.clearKeepingRoom();
    m_distances.clearKeepingRoom();
    for (const Vertex& v : vertices) {
        m_positions.push_back(v.position);
        m_distances.push_back(v.position.length());
    }
}

VectorSlimeController::VectorSlimeController()
{
    setTypeName("VectorSlime");
    declareLagging(*this);
}

void VectorSlimeController::link(const Core::Ref<Node>&)
{
    reserveLinked(*this, m_rest);
}

void VectorSlimeController::apply(float t)
{
    applyLagging(*this, m_rest, t,
                 [](const Model& model, float lagged, const Math::Vector3& position, bool invert) {
                     return rotate(rotationAt(model, lagged), position, invert);
                 });
}

LazyPointsController::LazyPointsController()
{
    setTypeName("LazyPointsController");
    declareLagging(*this);
}

void LazyPointsController::link(const Core::Ref<Node>&)
{
    reserveLinked(*this, m_rest);
}

void LazyPointsController::apply(float t)
{
    applyLagging(*this, m_rest, t,
                 [](const Model& model, float lagged, const Math::Vector3& position, bool invert) {
                     const Math::Matrix3 m = rotationAt(model, lagged);
                     const Math::Vector3 pivot = model.getPivotPointAt(lagged);
                     // The node keeps its current position, unlike its rotation, so only the
                     // difference goes into the vertices: a node now at x 5 that was at 3 shifts
                     // them by -2.
                     const Math::Vector3 shift = (model.getPositionAt(lagged) - model.getPosition()) + pivot;
                     return shift + rotate(m, position - pivot, invert);
                 });
}

}
