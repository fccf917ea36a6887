#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Circular ripples from "Center": each vertex moves along "Axis" (0..2) by
// Flex · amp · sin((L · Wave + Phase) · 2π + t) · exp(−Decay · L), the
// amplitude blending from "Amplitude 1" along the axis to "Amplitude 2"
// across it.
class SinWaveController : public Controller {
public:
    SinWaveController();
    void apply(float t) override;
};

using SinWaveControllerCreator = Core::TypedCreator<SinWaveController>;

}
