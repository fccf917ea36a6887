#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// "Distance" (1) and "Offset" (0) onto a spline mesh's copy spacing.
class SplineMeshController : public Controller {
public:
    SplineMeshController();
    void apply(float t) override;
};

// "MorphFactor" (0.5), "EdgeAngle" (60) and "Origin" onto a spline
// outline, through its setters' limits.
class SplineOutlineController : public Controller {
public:
    SplineOutlineController();
    void apply(float t) override;
};

// The outline controller's three variables onto a light shaft.
class LightShaftController : public Controller {
public:
    LightShaftController();
    void apply(float t) override;
};

using SplineMeshControllerCreator = Core::TypedCreator<SplineMeshController>;
using SplineOutlineControllerCreator = Core::TypedCreator<SplineOutlineController>;
using LightShaftControllerCreator = Core::TypedCreator<LightShaftController>;

}
