#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Pulls the vertices within |Radius| of "Center" with the weight
// cos(L / Radius · π/2): along "Direction" times "Factor", as it comes.
class Pole1DController : public Controller {
public:
    Pole1DController();
    void apply(float t) override;
};

// As the 1-D pole, with "Direction" normalised and scaled by "FactorA", plus
// "FactorB" outward from Center; a zero FactorB switches it off.
class Pole2DController : public Controller {
public:
    Pole2DController();
    void apply(float t) override;
};

using Pole1DControllerCreator = Core::TypedCreator<Pole1DController>;
using Pole2DControllerCreator = Core::TypedCreator<Pole2DController>;

}
