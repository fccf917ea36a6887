#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Roughens the mesh with gradient noise of each vertex's offset from
// "Offset": "Type" 0..3 picks noise1 of the "Axis" coordinate, noise2,
// noise3 or turbulence from "Frequency"; the "Displace" bits 1, 2, 4 move x,
// y, z by Scale · w, the bits 8, 16, 32 move them along the normal's
// component instead (the lower bit wins), and recompute the normals first.
class PerlinController : public Controller {
public:
    PerlinController();
    void apply(float t) override;
};

using PerlinControllerCreator = Core::TypedCreator<PerlinController>;

}
