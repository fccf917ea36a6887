#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// "Field Of View" in degrees (45) onto a perspective camera, 1 to 179.
class FieldOfViewController : public Controller {
public:
    FieldOfViewController();
    void apply(float t) override;
};

// "Drawable" (integer, 0) onto any node: 0 hides it.
class DrawableController : public Controller {
public:
    DrawableController();
    void apply(float t) override;
};

// "Ambient", "Diffuse", "Specular" (r, g, b, a) onto any light.
class LightController : public Controller {
public:
    LightController();
    void apply(float t) override;
};

// The light controller's colours plus "Attenuation" (constant, linear,
// quadratic) onto a point light. All three 0 would divide by 0 in GL's
// attenuation; the light then gets (1, 0, 0).
class PointLightController : public Controller {
public:
    PointLightController();
    void apply(float t) override;
};

using FieldOfViewControllerCreator = Core::TypedCreator<FieldOfViewController>;
using DrawableControllerCreator = Core::TypedCreator<DrawableController>;
using LightControllerCreator = Core::TypedCreator<LightController>;
using PointLightControllerCreator = Core::TypedCreator<PointLightController>;

}
