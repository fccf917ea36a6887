#pragma once

#include "math/Vector3.h"
#include "math/Vector4.h"

namespace Rend {

// What the renderer reads of the scene graph, which lives above it: the
// scene's nodes, cameras and lights implement these. The renderer tells the
// kinds apart by run-time type tests, as it would the scene classes.
class SceneTransform {
public:
    virtual ~SceneTransform() = default;

    // As of the node's last transform update.
    virtual const Math::Vector3& getWorldPosition() const = 0;
    // Heading, pitch, bank in radians: the sum along the path from the root.
    virtual const Math::Vector3& getWorldRotation() const = 0;
    // Rows 1 and 2 of the world matrix.
    virtual Math::Vector3 getWorldAxisY() const = 0;
    virtual Math::Vector3 getWorldAxisZ() const = 0;
    virtual bool isLit() const = 0;
    virtual bool castsShadows() const = 0;
};

class SceneCamera : public virtual SceneTransform {};

class ScenePerspectiveCamera : public virtual SceneCamera {
public:
    virtual float getNear() const = 0;
    virtual float getFar() const = 0;
    // Vertical, in degrees.
    virtual float getFieldOfView() const = 0;
};

class SceneOrthographicCamera : public virtual SceneCamera {
public:
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    virtual float getFar() const = 0;
};

class SceneLight : public virtual SceneTransform {
public:
    // The world Z axis, not normalised.
    virtual Math::Vector3 getDirection() const = 0;
    virtual const Math::Vector4& getAmbient() const = 0;
    virtual const Math::Vector4& getDiffuse() const = 0;
    virtual const Math::Vector4& getSpecular() const = 0;
};

class SceneDirectionalLight : public virtual SceneLight {};

class SceneSpotLight : public virtual SceneLight {
public:
    // Degrees.
    virtual float getCutoff() const = 0;
    virtual float getExponent() const = 0;
    virtual void getAttenuation(float& constant, float& linear, float& quadratic) const = 0;
};

class ScenePointLight : public virtual SceneLight {
public:
    virtual void getAttenuation(float& constant, float& linear, float& quadratic) const = 0;
};

}
