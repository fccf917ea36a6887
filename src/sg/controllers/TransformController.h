#pragma once

#include "core/CreatorRegistry.h"
#include "math/Vector3.h"
#include "sg/Controller.h"

#include <string_view>

namespace SG {

// Animates a node's "Position", "PivotPoint", "Rotation" (heading, pitch,
// bank in radians) and "Scale", all 3-vector variables.
class TransformController : public Controller {
public:
    TransformController();

    // Sets the four fields of any SG::Node owner, in the order position,
    // pivot, rotation, scale. A variable that is missing or of another kind
    // leaves its field as the node holds it.
    void apply(float t) override;

    // The variable at t; the node is not changed. Missing or of another kind:
    // the owner's current field, or the declared default without an owner.
    Math::Vector3 evaluatePosition(float t);
    Math::Vector3 evaluatePivotPoint(float t);
    Math::Vector3 evaluateRotation(float t);
    Math::Vector3 evaluateScale(float t);

private:
    Math::Vector3 evaluateVector(std::string_view name, float t, const Math::Vector3& preset);
};

using TransformControllerCreator = Core::TypedCreator<TransformController>;

}
