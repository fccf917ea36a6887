#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Scales the cross-section by (F − 1)·g + 1, with g the offset from "Center"
// along the driving axis over "Radius", at least 0.01. "Axis" 0, 1, 2 drives
// by x, y, z; any other value drives by z. A zero Radius moves nothing.
class Taper1DController : public Controller {
public:
    Taper1DController();
    void apply(float t) override;
};

// As the 1-D taper with "FactorA" and "FactorB" for the two cross-section
// coordinates; an "Axis" other than 0, 1, 2 leaves the mesh unchanged.
class Taper2DController : public Controller {
public:
    Taper2DController();
    void apply(float t) override;
};

using Taper1DControllerCreator = Core::TypedCreator<Taper1DController>;
using Taper2DControllerCreator = Core::TypedCreator<Taper2DController>;

}
