#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Moves each vertex by Amplitude · sin(offset[Axis] / Wavelength · 2π + Phase)
// along the direction "Displace" chooses (0..6: x, y, z, xy, xz, yz, or
// outward from "Center"), fading to 0 at "Range" when Range is above 0.
class WaveController : public Controller {
public:
    WaveController();
    void apply(float t) override;
};

// Moves each vertex along the components of its normal that "Axis" (1..7)
// chooses by Amplitude · sin(π·L/λ + Phase) · sin(π/2·L/λ + Phase/3), with
// L the distance from "Center"; recomputes the normals first. Axis 0,
// Wavelength 0 or Amplitude 0 switches it off.
class SinNormalController : public Controller {
public:
    SinNormalController();
    void apply(float t) override;
};

using WaveControllerCreator = Core::TypedCreator<WaveController>;
using SinNormalControllerCreator = Core::TypedCreator<SinNormalController>;

}
