#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Turns each cross-section about the axis through "Center" by
// Angle · (offset along the axis / Radius). "Axis" 0 x, 1 y, any other z.
class TwistController : public Controller {
public:
    TwistController();
    void apply(float t) override;
};

// Whirls the vertices inside the sphere of "Radius" about "Center": the
// angle falls linearly with the distance and as a quarter cosine along the
// axis. "Axis" 0..2 turns about x, y, z; 3 and 4 about all three.
class VortexController : public Controller {
public:
    VortexController();
    void apply(float t) override;
};

using TwistControllerCreator = Core::TypedCreator<TwistController>;
using VortexControllerCreator = Core::TypedCreator<VortexController>;

}
