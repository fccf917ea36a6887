/*
 * Hands animated values to node setters: the constructors declare the variables with their
 * defaults, and apply evaluates them at t and passes them to the owner node. An owner of another
 * type, or none, fails the dynamic_cast and makes apply do nothing. The outline and the light
 * shaft share one declaring and one applying function.
 */
#include "sg/controllers/NodeParameterControllers.h"

#include "params/Value.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"

namespace SG {

namespace CV = ControllerVariables;

namespace {

// The variables are looked up by string, so these names must match the ones applyOutline
// evaluates.
void declareOutline(Controller& controller)
{
    CV::declareVector3(controller, "Origin", "position", Math::Vector3(0, 0, 0));
    CV::declareFloat(controller, "MorphFactor", "factor", 0.5f);
    CV::declareFloat(controller, "EdgeAngle", "angle", 60.0f);
}

// Outline and shaft have setters of the same names; the two floats share
// one holder.
template <class Target>
void applyOutline(Controller& controller, Target& target, float t)
{
    // evaluate writes into the holder, so a value must reach its setter before the next evaluate
    // reuses it.
    Core::FloatValue value;
    controller.evaluate("MorphFactor", t, &value);
    target.setMorphFactor(value.value());
    controller.evaluate("EdgeAngle", t, &value);
    target.setEdgeAngle(value.value());
    target.setOrigin(CV::evaluateVector3(controller, "Origin", t));
}

}

SplineMeshController::SplineMeshController()
{
    setTypeName("S.Mesh.Ctrl");
    CV::declareFloat(*this, "Distance", "distance", 1.0f);
    CV::declareFloat(*this, "Offset", "offset", 0.0f);
}

void SplineMeshController::apply(float t)
{
    auto* mesh = dynamic_cast<SplineMesh*>(getOwnerNode());
    if (!mesh)
        return;
    Core::FloatValue value;
    evaluate("Distance", t, &value);
    mesh->setDistance(value.value());
    evaluate("Offset", t, &value);
    mesh->setOffset(value.value());
}

SplineOutlineController::SplineOutlineController()
{
    setTypeName("SplineOutline");
    declareOutline(*this);
}

void SplineOutlineController::apply(float t)
{
    if (auto* outline = dynamic_cast<SplineOutline*>(getOwnerNode()))
        applyOutline(*this, *outline, t);
}

LightShaftController::LightShaftController()
{
    setTypeName("LightShaft");
    declareOutline(*this);
}

void LightShaftController::apply(float t)
{
    if (auto* shaft = dynamic_cast<LightShaft*>(getOwnerNode()))
        applyOutline(*this, *shaft, t);
}

}
