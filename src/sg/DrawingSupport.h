#pragma once

// What the scene-node drawing routines share.

#include "math/Vector3.h"
#include "rend/Renderer.h"
#include "rend/SceneInterface.h"

namespace SG {

// Lighting off around the draw of an unlit node while a light is bound.
class UnlitScope {
public:
    UnlitScope(const Rend::Renderer& renderer, const Rend::SceneTransform& node);
    ~UnlitScope();
    UnlitScope(const UnlitScope&) = delete;
    UnlitScope& operator=(const UnlitScope&) = delete;

private:
    bool m_active;
};

// Right, up and view axes of the modelview in the node's space.
struct ViewAxes {
    Math::Vector3 right;
    Math::Vector3 up;
    Math::Vector3 normal;
};

ViewAxes viewAxes();

}
