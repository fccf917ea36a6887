#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Sags the mesh like wax in the box Center ± Size: vertices spread across
// the melt axis by Bulge · YBR and drop along it ("Neg Axis" above 0) or
// rise, by an amount that grows towards the box's rim, stopping at the
// floor (ceiling) moved by ZBR. "Axis" 0..2 melts along z, y, x.
class MeltController : public Controller {
public:
    MeltController();
    void apply(float t) override;
};

using MeltControllerCreator = Core::TypedCreator<MeltController>;

}
