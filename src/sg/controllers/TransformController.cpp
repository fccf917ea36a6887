/*
 * Copies four animated vectors onto the owner node, or answers for one of them without changing
 * the node. Both paths go through evaluateVector, which is handed a preset to fall back on: the
 * node's current field, or a constant when there is no owner. Nothing is cached between calls, so
 * a changed field or variable shows in the next evaluation.
 */
#include "sg/controllers/TransformController.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "sg/Node.h"

namespace SG {

namespace {

const Math::Vector3 kZero(0, 0, 0);
// Scale needs its own fallback, since a scale of 0 would collapse the node to a point.
const Math::Vector3 kOne(1, 1, 1);

}

TransformController::TransformController()
{
    setTypeName("Transform");
    add("Position", Core::Ref<Core::Variable>(new Core::Vector3Variable), "position");
    add("PivotPoint", Core::Ref<Core::Variable>(new Core::Vector3Variable), "pivot point");
    add("Rotation", Core::Ref<Core::Variable>(new Core::Vector3Variable), "rotation");
    Core::Ref<Core::Vector3Variable> scale(new Core::Vector3Variable);
    add("Scale", scale, "scale");
    // Makes a controller whose Scale was never set keep the node at its natural size.
    scale->setValue(kOne);
}

// Each evaluation starts from the node's own field, so a variable that
// writes nothing hands no other field's value on.
Math::Vector3 TransformController::evaluateVector(std::string_view name, float t, const Math::Vector3& preset)
{
    Core::Vector3Value value;
    value.setValue(preset);
    evaluate(name, t, &value);
    return value.value();
}

void TransformController::apply(float t)
{
    Node* node = getOwnerNode();
    if (!node)
        return;
    // Each preset is read from the same field that is then written, so the four assignments do not
    // depend on each other's results.
    node->setPosition(evaluateVector("Position", t, node->getPosition()));
    node->setPivotPoint(evaluateVector("PivotPoint", t, node->getPivotPoint()));
    node->setRotation(evaluateVector("Rotation", t, node->getRotation()));
    node->setScale(evaluateVector("Scale", t, node->getScale()));
}

Math::Vector3 TransformController::evaluatePosition(float t)
{
    const Node* node = getOwnerNode();
    return evaluateVector("Position", t, node ? node->getPosition() : kZero);
}

Math::Vector3 TransformController::evaluatePivotPoint(float t)
{
    const Node* node = getOwnerNode();
    return evaluateVector("PivotPoint", t, node ? node->getPivotPoint() : kZero);
}

Math::Vector3 TransformController::evaluateRotation(float t)
{
    const Node* node = getOwnerNode();
    return evaluateVector("Rotation", t, node ? node->getRotation() : kZero);
}

Math::Vector3 TransformController::evaluateScale(float t)
{
    const Node* node = getOwnerNode();
    return evaluateVector("Scale", t, node ? node->getScale() : kOne);
}

}
