#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

class Mesh;
class Model;

// The frame every mesh deformer's apply starts with: the owner is a
// drawable SG::Model whose mesh is not MESH_STATIC (a static mesh draws from
// buffers that are never refreshed). Null when the deformer does nothing.
Model* deformedModel(const Controller& controller);
Mesh* deformedMesh(const Controller& controller);

// Bends the mesh about a line across the chosen axis: a length Radius along
// the axis turns through Angle radians about Center. "Axis" 0..2 (clamped),
// "Center", "Radius", "Angle", "Direction" (the bend plane's turn about the
// axis).
class BendController : public Controller {
public:
    BendController();
    void apply(float t) override;
};

using BendControllerCreator = Core::TypedCreator<BendController>;

}
