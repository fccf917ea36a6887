/*
 * Carries animated variables onto cameras, lights and nodes. Each constructor declares its
 * variables with defaults, and apply(t) evaluates them by the same names and sets the results on
 * the owner node. An owner of the wrong kind is left alone. The names in the constructor and in
 * apply must stay equal, as a mismatch is not an error but reads a fallback value.
 */
#include "sg/controllers/CameraLightControllers.h"

#include "params/Value.h"
#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"

namespace SG {

namespace CV = ControllerVariables;

namespace {

// Black with alpha 1, the default for the three colours.
const Math::Vector4 kBlack(0, 0, 0, 1);

// Shared by both light controllers; applyColours reads these three names.
void declareColours(Controller& controller)
{
    CV::declareVector4(controller, "Ambient", "color", kBlack);
    CV::declareVector4(controller, "Diffuse", "color", kBlack);
    CV::declareVector4(controller, "Specular", "color", kBlack);
}

// The three colours share one holder, as each is read before the next.
void applyColours(Controller& controller, Light& light, float t)
{
    Core::Vector4Value colour;
    controller.evaluate("Ambient", t, &colour);
    light.setAmbient(colour.value());
    controller.evaluate("Diffuse", t, &colour);
    light.setDiffuse(colour.value());
    controller.evaluate("Specular", t, &colour);
    light.setSpecular(colour.value());
}

}

// 45 degrees until the variable is given something else.
FieldOfViewController::FieldOfViewController()
{
    setTypeName("FOV");
    CV::declareFloat(*this, "Field Of View", "field of view", 45.0f);
}

// Does nothing for an owner that is not a perspective camera.
void FieldOfViewController::apply(float t)
{
    auto* camera = dynamic_cast<PerspectiveCamera*>(getOwnerNode());
    if (!camera)
        return;
    camera->setFieldOfView(Math::clamp(CV::evaluateFloat(*this, "Field Of View", t), 0.001f, 180.0f));
}

// Declared without the constant flag. The default 0 hides the owner as soon as apply runs with the
// variable untouched.
DrawableController::DrawableController()
{
    setTypeName("Drawable");
    CV::declareInteger(*this, "Drawable", "drawable", 0, false);
}

// Any value but 0 draws the node, -1 included.
void DrawableController::apply(float t)
{
    Node* node = getOwnerNode();
    if (!node)
        return;
    node->setDrawable(CV::evaluateInteger(*this, "Drawable", t) != 0);
}

// Has no variables beyond the colours.
LightController::LightController()
{
    setTypeName("Light");
    declareColours(*this);
}

// Accepts a point light as well, and then leaves its attenuation as it is.
void LightController::apply(float t)
{
    auto* light = dynamic_cast<Light*>(getOwnerNode());
    if (!light)
        return;
    applyColours(*this, *light, t);
}

// The zero default stands for no attenuation given; apply replaces it.
PointLightController::PointLightController()
{
    setTypeName("PointLight");
    declareColours(*this);
    CV::declareVector3(*this, "Attenuation", "attenuation", Math::Vector3(0, 0, 0));
}

void PointLightController::apply(float t)
{
    auto* light = dynamic_cast<PointLight*>(getOwnerNode());
    if (!light)
        return;
    applyColours(*this, *light, t);
    const Math::Vector3 factors = CV::evaluateVector3(*this, "Attenuation", t);
    // Only three exact zeros are replaced: (0, 0.5, 0) goes through as it is, while (0, 0, 0)
    // becomes a constant 1, a light that does not fade with distance.
    if (factors == Math::Vector3(0, 0, 0))
        light->setAttenuation(1.0f, 0.0f, 0.0f);
    else
        light->setAttenuation(factors.x, factors.y, factors.z);
}

}
