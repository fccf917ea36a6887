/*
 * Evaluates three named variables at time t and writes the results into the property block of the
 * emitter node that owns the controller. They replace what the block held, so values set there by
 * hand last only until the next apply.
 */
#include "sg/particles/ParticleEmitterController.h"

#include "sg/controllers/ControllerVariables.h"
#include "sg/particles/ParticleEmitter.h"

namespace SG {

namespace CV = ControllerVariables;

ParticleEmitterController::ParticleEmitterController()
{
    setTypeName("Emitter");
    CV::declareFloat(*this, "Spawn Rate", "spawn rate", 0.0f);
    CV::declareVector4(*this, "Color", "color", Math::Vector4(1, 1, 1, 1));
    CV::declareVector3(*this, "Wind Direction", "direction", Math::Vector3(0, 0, 0));
}

void ParticleEmitterController::apply(float t)
{
    // Any other kind of owner, or none, makes the cast null and the call does nothing.
    auto* emitter = dynamic_cast<ParticleEmitter*>(getOwnerNode());
    if (!emitter)
        return;
    ParticleEmitterProps& props = emitter->getProps();
    props.spawnRate = CV::evaluateFloat(*this, "Spawn Rate", t);
    props.colour = CV::evaluateVector4(*this, "Color", t);
    props.windDirection = CV::evaluateVector3(*this, "Wind Direction", t);
}

}
