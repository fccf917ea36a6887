#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// "Spawn Rate" (0), "Color" (1, 1, 1, 1) and "Wind Direction" (0, 0, 0)
// onto the block of the particle emitter that owns it. The rate set at t
// fills the accumulator from the next frame on: the emitter's pre-update
// runs before its controllers.
class ParticleEmitterController : public Controller {
public:
    ParticleEmitterController();
    void apply(float t) override;
};

using ParticleEmitterControllerCreator = Core::TypedCreator<ParticleEmitterController>;

}
