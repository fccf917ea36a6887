#pragma once

#include "core/CreatorRegistry.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "sg/Node.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace SG {

struct Particle;

// Emitter flag bits.
constexpr std::uint32_t EMITTER_BURST = 0x1;
constexpr std::uint32_t EMITTER_RESPAWN = 0x2;

// What every emitter draws its records from. Stored as a 124-byte
// little-endian block: a header word, the fields below in this order with a
// reserved byte and three filler bytes after the flags. Header, reserved and
// filler carry nothing: ignored on reading, written as 0.
struct ParticleEmitterProps {
    static constexpr std::size_t kStreamSize = 124;

    float spawnRate = 0.0f;
    // Spawns owed; one record per whole unit.
    float spawnAccumulator = 0.0f;
    std::uint32_t flags = EMITTER_RESPAWN;
    float lifetimeBase = 1.0f;
    float lifetimeVariance = 0.0f;
    float massBase = 0.1f;
    float massVariance = 0.0f;
    float speedBase = 1.0f;
    float speedVariance = 0.0f;
    float sizeBase = 1.0f;
    float sizeVariance = 0.0f;
    float energyBase = 1.0f;
    float energyVariance = 0.0f;
    float energyDecay = 1.0f;
    float sizeRate = 1.0f;
    Math::Vector4 colour{1, 1, 1, 1};
    Math::Vector4 colourVariance{0, 0, 0, 0};
    float spread = 0.0f;
    Math::Vector3 windDirection{0, 0, 0};
    float rangeHigh = 0.0f;
    float rangeLow = 0.0f;

    // A block cut short throws and leaves the fields as they were.
    void read(std::istream& in);
    void write(std::ostream& out) const;
};

// Draws from the shared Math::nextRandom sequence in this order: z, y, x
// (and w first for the four-component form).
Math::Vector3 randomVector3();
Math::Vector4 randomVector4();

// A scene node that creates particle records for the particle nodes that
// name it and moves and ages them every frame. Draws nothing.
class ParticleEmitter : public Node {
public:
    // Burst refill: the accumulator takes the spawn rate.
    void init() override;
    // Adds frame time x spawn rate to the accumulator unless bursting.
    void preUpdate(float t) override;

    // At least one whole spawn owed, and the rate and the accumulator are
    // finite: an unbounded one would never stop emitting.
    bool canEmit() const;
    // Fills a fresh or dead record, makes this its emitter and consumes one
    // spawn.
    virtual void initParticle(Particle& particle);
    // Moves and ages one record; a dead one is re-initialised in place when
    // respawning and a spawn is owed.
    virtual void updateParticle(Particle& particle, float dt) = 0;

    ParticleEmitterProps& getProps() { return m_props; }
    const ParticleEmitterProps& getProps() const { return m_props; }

    // The node record, then the 124-byte block.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    // The accumulation step on its own, for kinds that keep the time first.
    void accumulate();
    // Dead by energy or size, then the respawn.
    void finish(Particle& particle);
    // One record's alpha from its energy and the block colour's alpha.
    float tintedAlpha(float energy) const { return energy * m_props.colour.w; }

    ParticleEmitterProps m_props;
};

class BubbleEmitter : public ParticleEmitter {
public:
    BubbleEmitter();
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

class FireEmitter : public ParticleEmitter {
public:
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Records keep the defaults, never age and move only through operators.
class NewtonEmitter : public ParticleEmitter {
public:
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

class RainEmitter : public ParticleEmitter {
public:
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

class SmokeEmitter : public ParticleEmitter {
public:
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

class SphereEmitter : public ParticleEmitter {
public:
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Unit steps along one axis, never the same axis twice in a row across all
// of the emitter's records.
class BrownianEmitter : public ParticleEmitter {
public:
    BrownianEmitter();
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
    int getLastAxis() const { return m_lastAxis; }

private:
    Math::Vector3 step();

    int m_lastAxis = 0;
};

// Records ride the "Position" path of the node's "Transform" controller,
// each at its own path time (kept in lifetime) and offset (kept in
// previousPosition). Without a path a new record is left dead at the
// emitter's world position and moved no further.
class SplineEmitter : public ParticleEmitter {
public:
    // Keeps t as the emission time, then accumulates.
    void preUpdate(float t) override;
    void initParticle(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
    float getEmitTime() const { return m_emitTime; }

private:
    float m_emitTime = 0.0f;
};

using BubbleEmitterCreator = Core::TypedCreator<BubbleEmitter>;
using FireEmitterCreator = Core::TypedCreator<FireEmitter>;
using NewtonEmitterCreator = Core::TypedCreator<NewtonEmitter>;
using RainEmitterCreator = Core::TypedCreator<RainEmitter>;
using SmokeEmitterCreator = Core::TypedCreator<SmokeEmitter>;
using SphereEmitterCreator = Core::TypedCreator<SphereEmitter>;
using BrownianEmitterCreator = Core::TypedCreator<BrownianEmitter>;
using SplineEmitterCreator = Core::TypedCreator<SplineEmitter>;

}
