/*
 * Starts, moves and ends particles for a family of emitters that differ in where a particle begins
 * and how it travels. Spawns are paid from an accumulator in the shared properties: time or a
 * burst fills it, each particle started takes one off, and canEmit tells whether a whole one is
 * left. The updates that move particles end in finish, which ends spent particles and may restart
 * them in the same record through the emitter's own initParticle. The properties are stored as one
 * block of fixed size.
 */
#include "sg/particles/ParticleEmitter.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "math/Random.h"
#include "rend/Renderer.h"
#include "sg/StreamFields.h"
#include "sg/particles/Particles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace SG {

namespace {

using Block = std::array<unsigned char, ParticleEmitterProps::kStreamSize>;

// Little-endian fields of the block, whatever the host's order.
class BlockReader {
public:
    // Keeps a reference, so the block must outlive the reader.
    explicit BlockReader(const Block& block) : m_block(block) {}

    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        // The lowest byte comes first: 01 02 00 00 gives 0x0201, which is 513.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(m_block[m_at + static_cast<std::size_t>(i)]) << (8 * i);
        m_at += 4;
        return v;
    }
    float f32()
    {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void skip(std::size_t n) { m_at += n; }
    Math::Vector3 vector3()
    {
        // One statement a component, because the order in which function arguments are evaluated
        // is not fixed and each read moves the position.
        Math::Vector3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    Math::Vector4 vector4()
    {
        Math::Vector4 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        v.w = f32();
        return v;
    }

private:
    const Block& m_block;
    std::size_t m_at = 0;
};

void writeVector4(std::ostream& out, const Math::Vector4& v)
{
    Core::writeF32(out, v.x);
    Core::writeF32(out, v.y);
    Core::writeF32(out, v.z);
    Core::writeF32(out, v.w);
}

float frameTime()
{
    // Without a renderer no time passes, and so no spawns build up.
    return Rend::Renderer::instance ? static_cast<float>(Rend::Renderer::instance->getFrameTime()) : 0.0f;
}

// 1 / mass where that is finite, else 0: a mass of 0 (or one so small, or
// NaN) takes no force, where an infinite inverse would turn even a zero
// force into NaN.
float inverseOf(float mass)
{
    const float inverse = 1.0f / mass;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

// A draw from [-1, 1) times a variance, added to a base.
float vary(float base, float variance)
{
    // A base of 2 with a variance of 0.5 gives values from 1.5 up to, but not including, 2.5.
    const float r = Math::nextRandom();
    return base + r * variance;
}

}

void ParticleEmitterProps::read(std::istream& in)
{
    Block block{};
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    // Tested before any field is assigned, so a short stream throws with the properties unchanged.
    if (in.gcount() != static_cast<std::streamsize>(block.size()))
        throw std::runtime_error("particle emitter block cut short");
    BlockReader r(block);
    // The skips and reads from here on add up to 124 bytes, which kStreamSize must cover, since
    // the reader does not check its position. The order must match write.
    r.skip(4);
    spawnRate = r.f32();
    spawnAccumulator = r.f32();
    flags = r.u32();
    r.skip(4);
    lifetimeBase = r.f32();
    lifetimeVariance = r.f32();
    massBase = r.f32();
    massVariance = r.f32();
    speedBase = r.f32();
    speedVariance = r.f32();
    sizeBase = r.f32();
    sizeVariance = r.f32();
    energyBase = r.f32();
    energyVariance = r.f32();
    energyDecay = r.f32();
    sizeRate = r.f32();
    colour = r.vector4();
    colourVariance = r.vector4();
    spread = r.f32();
    windDirection = r.vector3();
    rangeHigh = r.f32();
    rangeLow = r.f32();
}

void ParticleEmitterProps::write(std::ostream& out) const
{
    // This zero and the one after the flags fill the two slots that read skips, keeping the later
    // fields at their offsets.
    Core::writeU32(out, 0);
    Core::writeF32(out, spawnRate);
    Core::writeF32(out, spawnAccumulator);
    Core::writeU32(out, flags);
    Core::writeU32(out, 0);
    Core::writeF32(out, lifetimeBase);
    Core::writeF32(out, lifetimeVariance);
    Core::writeF32(out, massBase);
    Core::writeF32(out, massVariance);
    Core::writeF32(out, speedBase);
    Core::writeF32(out, speedVariance);
    Core::writeF32(out, sizeBase);
    Core::writeF32(out, sizeVariance);
    Core::writeF32(out, energyBase);
    Core::writeF32(out, energyVariance);
    Core::writeF32(out, energyDecay);
    Core::writeF32(out, sizeRate);
    writeVector4(out, colour);
    writeVector4(out, colourVariance);
    Core::writeF32(out, spread);
    writeVector3(out, windDirection);
    Core::writeF32(out, rangeHigh);
    Core::writeF32(out, rangeLow);
}

Math::Vector3 randomVector3()
{
    Math::Vector3 v;
    // The order of the draws is part of the result: with the same random sequence, another order
    // would give other vectors.
    v.z = Math::nextRandom();
    v.y = Math::nextRandom();
    v.x = Math::nextRandom();
    return v;
}

Math::Vector4 randomVector4()
{
    Math::Vector4 v;
    v.w = Math::nextRandom();
    v.z = Math::nextRandom();
    v.y = Math::nextRandom();
    v.x = Math::nextRandom();
    return v;
}

void ParticleEmitter::init()
{
    // For a burst the rate is a count: 50 allows 50 spawns, and accumulate adds none later.
    if ((m_props.flags & EMITTER_BURST) != 0)
        m_props.spawnAccumulator = m_props.spawnRate;
}

void ParticleEmitter::preUpdate(float)
{
    accumulate();
}

void ParticleEmitter::accumulate()
{
    // Fractions carry over: a rate of 30 with frames of 0.02 adds 0.6 a frame, so the second frame
    // reaches 1.2, pays for one particle and leaves 0.2.
    if ((m_props.flags & EMITTER_BURST) == 0)
        m_props.spawnAccumulator += frameTime() * m_props.spawnRate;
}

bool ParticleEmitter::canEmit() const
{
    // An infinite accumulator would still be infinite after each subtraction, so an emission loop
    // relying on this test would never end.
    return std::isfinite(m_props.spawnRate) && std::isfinite(m_props.spawnAccumulator) &&
           m_props.spawnAccumulator >= 1.0f;
}

void ParticleEmitter::initParticle(Particle& particle)
{
    particle.emitter = this;
    particle.energy = vary(m_props.energyBase, m_props.energyVariance);
    particle.mass = vary(m_props.massBase, m_props.massVariance);
    // Taken from the varied mass, so it has to follow the line above.
    particle.inverseMass = inverseOf(particle.mass);
    particle.size = vary(m_props.sizeBase, m_props.sizeVariance);
    particle.lifetime = vary(m_props.lifetimeBase, m_props.lifetimeVariance);
    particle.timeLeft = particle.lifetime;
    particle.colour = m_props.colour + m_props.colourVariance.multiply(randomVector4());
    // Pays for this particle. An override that does not call this method must subtract the one
    // itself.
    m_props.spawnAccumulator -= 1.0f;
}

void ParticleEmitter::finish(Particle& particle)
{
    // Only values below zero end a particle here; an energy or size of exactly 0 lives on.
    if (particle.energy < 0.0f || particle.size < 0.0f)
        particle.timeLeft = 0.0f;
    // The call is virtual, so the particle restarts in the manner of its own emitter, and it draws
    // on the same accumulator as new spawns. Updates call finish last because a restart overwrites
    // the fields they have just changed.
    if (particle.timeLeft <= 0.0f && (m_props.flags & EMITTER_RESPAWN) != 0 && canEmit())
        initParticle(particle);
}

void ParticleEmitter::read(std::istream& in)
{
    Node::read(in);
    m_props.read(in);
}

void ParticleEmitter::write(std::ostream& out) const
{
    Node::write(out);
    m_props.write(out);
}

BubbleEmitter::BubbleEmitter()
{
    m_props.rangeHigh = 100.0f;
    m_props.windDirection.set(0, -1, 0);
}

namespace {

// Bubbles and fire start at the emitter with the wind plus a random part
// along the wind's own axes.
void initAlongWind(ParticleEmitter& emitter, Particle& particle)
{
    const ParticleEmitterProps& props = emitter.getProps();
    // An axis on which the wind is 0 gets no random part: with the bubble emitter's initial wind
    // of (0, -1, 0), the direction is straight up or down.
    Math::Vector3 d = randomVector3().multiply(props.windDirection);
    d.normalize();
    // The qualified name bypasses virtual dispatch; a plain call would come back to the override
    // that called this function and never end.
    emitter.ParticleEmitter::initParticle(particle);
    particle.position = emitter.getWorldPosition();
    particle.previousPosition = particle.position;
    particle.velocity = props.windDirection + d * props.spread;
}

}

void BubbleEmitter::initParticle(Particle& particle)
{
    initAlongWind(*this, particle);
}

void BubbleEmitter::updateParticle(Particle& particle, float dt)
{
    const float range = m_props.rangeHigh - m_props.rangeLow;
    Math::Vector3 d = randomVector3();
    d.normalize();
    // Wind and a fresh random push act as an acceleration and build up in the velocity from frame
    // to frame.
    particle.velocity += (m_props.windDirection + d * m_props.spread) * dt;
    particle.previousPosition = particle.position;
    // A displacement per frame: no dt.
    particle.position += particle.velocity;
    particle.energy -= m_props.energyDecay * dt;
    // A bubble ages only while farther from the emitter than the range, and then at twice the
    // normal pace; nearer in, just its energy or size can end it.
    if (getWorldPosition().distance(particle.position) > range)
        particle.timeLeft -= 2.0f * dt;
    particle.force.set(0, 0, 0);
    particle.colour.w = tintedAlpha(particle.energy);
    finish(particle);
}

namespace {

// A horizontal jitter: a random direction times rnd * factor * spread.
Math::Vector3 horizontalJitter(float factor, float spread)
{
    Math::Vector3 j = randomVector3();
    // Normalised before the height is dropped, so the horizontal length varies and stays within
    // factor * spread: at most 1 for a factor of 0.5 and a spread of 2.
    j.normalize();
    const float r = Math::nextRandom();
    j *= r * factor * spread;
    j.y = 0.0f;
    return j;
}

}

void FireEmitter::initParticle(Particle& particle)
{
    initAlongWind(*this, particle);
}

void FireEmitter::updateParticle(Particle& particle, float dt)
{
    const Math::Vector3 j = horizontalJitter(0.5f, m_props.spread);
    particle.previousPosition = particle.position;
    // The jitter shifts the position alone and is not kept in the velocity, so it does not build
    // up as the bubbles' push does.
    particle.position += (j + particle.velocity) * dt;
    // The rate shrinks fire, where other emitters here add it. A size of 1 at a rate of 0.5 passes
    // below zero after 2 units of time, and finish then ends the particle.
    particle.size -= m_props.sizeRate * dt;
    particle.energy -= m_props.energyDecay * dt;
    particle.timeLeft -= dt;
    particle.force.set(0, 0, 0);
    particle.colour.w = tintedAlpha(particle.energy);
    finish(particle);
}

void NewtonEmitter::initParticle(Particle& particle)
{
    // Sets just the link to the emitter and pays for the spawn; the record's other fields stay as
    // they were.
    particle.emitter = this;
    m_props.spawnAccumulator -= 1.0f;
}

// Neither moves nor ages the particle, and without a call to finish nothing restarts it here.
void NewtonEmitter::updateParticle(Particle&, float) {}

void RainEmitter::initParticle(Particle& particle)
{
    ParticleEmitter::initParticle(particle);
    const float a = Math::nextRandom();
    const float b = Math::nextRandom();
    // sizeBase serves twice, as the base of the drop's size and as the reach of the start area, up
    // to that far either way along x and z.
    particle.position = getWorldPosition() + Math::Vector3(b * m_props.sizeBase, m_props.rangeHigh, a * m_props.sizeBase);
    particle.previousPosition = particle.position;
    const float fall = Math::nextRandom();
    particle.velocity.set(0, fall * m_props.speedBase, 0);
}

void RainEmitter::updateParticle(Particle& particle, float dt)
{
    const Math::Vector3 j = horizontalJitter(1.0f, m_props.spread);
    particle.previousPosition = particle.position;
    // The wind is added to the speed for this step only and does not accumulate in the velocity.
    particle.position += (particle.velocity + m_props.windDirection + j) * dt;
    particle.force.set(0, 0, 0);
    particle.size += m_props.sizeRate * dt;
    particle.timeLeft -= dt;
    particle.energy -= m_props.energyDecay * dt;
    particle.colour.w = tintedAlpha(particle.energy);
    // Absolute world heights.
    if (particle.position.y < m_props.rangeLow || particle.position.y > m_props.rangeHigh + 1.0f)
        particle.timeLeft = 0.0f;
    finish(particle);
}

void SmokeEmitter::initParticle(Particle& particle)
{
    Math::Vector3 d = randomVector3();
    d.normalize();
    const float r = Math::nextRandom();
    // The random length reaches up to the spread, and a negative draw turns the direction round.
    d *= r * m_props.spread;
    ParticleEmitter::initParticle(particle);
    particle.position = getWorldPosition();
    particle.previousPosition = particle.position;
    particle.velocity = m_props.windDirection + d;
}

void SmokeEmitter::updateParticle(Particle& particle, float dt)
{
    const Math::Vector3 j = horizontalJitter(0.5f, m_props.spread);
    particle.size += m_props.sizeRate * dt;
    particle.previousPosition = particle.position;
    particle.position += (j + particle.velocity) * dt;
    particle.timeLeft -= dt;
    particle.energy -= m_props.energyDecay * dt;
    particle.force.set(0, 0, 0);
    particle.colour.w = tintedAlpha(particle.energy);
    finish(particle);
}

namespace {

// (rnd * 0.5 + 1) * variance + base.
float outwardSpeed(const ParticleEmitterProps& props)
{
    // The factor runs from 0.5 to just under 1.5, so a variance of 2 on a base of 3 gives speeds
    // from 4 to just under 6.
    const float r = Math::nextRandom();
    return (r * 0.5f + 1.0f) * props.speedVariance + props.speedBase;
}

}

void SphereEmitter::initParticle(Particle& particle)
{
    Math::Vector3 d = randomVector3();
    d.normalize();
    ParticleEmitter::initParticle(particle);
    // Starts on a sphere of radius sizeBase around the emitter; the velocity below uses the same
    // direction, so the particle flies straight outward.
    particle.position = getWorldPosition() + d * m_props.sizeBase;
    particle.previousPosition = particle.position;
    particle.velocity = d * outwardSpeed(m_props);
}

void SphereEmitter::updateParticle(Particle& particle, float dt)
{
    particle.size += m_props.sizeRate * dt;
    particle.previousPosition = particle.position;
    particle.position += particle.velocity * dt;
    particle.timeLeft -= dt;
    particle.energy -= m_props.energyDecay * dt;
    particle.colour.w = particle.energy;
    particle.force.set(0, 0, 0);
    finish(particle);
}

BrownianEmitter::BrownianEmitter()
{
    m_props.rangeHigh = 10.0f;
    m_props.rangeLow = -10.0f;
}

Math::Vector3 BrownianEmitter::step()
{
    int axis = m_lastAxis;
    // Draws again until the axis differs from the last one, so a step never repeats or reverses
    // the one before it. The last axis belongs to the emitter, so its particles share this
    // sequence.
    while (axis == m_lastAxis)
        axis = Math::libraryRandom() % 3;
    m_lastAxis = axis;
    const float sign = (Math::libraryRandom() % 2) != 0 ? 1.0f : -1.0f;
    Math::Vector3 d(0, 0, 0);
    d[axis] = sign;
    return d;
}

void BrownianEmitter::initParticle(Particle& particle)
{
    const Math::Vector3 d = step();
    ParticleEmitter::initParticle(particle);
    // With the constructor's range of -10 to 10 the particle starts 20 units from the emitter
    // along one axis.
    particle.position = getWorldPosition() + d * (m_props.rangeHigh - m_props.rangeLow);
    particle.previousPosition = particle.position;
    particle.velocity = d * outwardSpeed(m_props);
}

void BrownianEmitter::updateParticle(Particle& particle, float dt)
{
    particle.size += m_props.sizeRate * dt;
    particle.previousPosition = particle.position;
    // Moves by the velocity chosen in the previous call; the unit step picked below takes effect
    // in the next one.
    particle.position += particle.velocity * dt;
    // The properties' speed serves the first move only.
    particle.velocity = step();
    particle.timeLeft -= dt;
    particle.energy -= m_props.energyDecay * dt;
    particle.colour.w = particle.energy;
    particle.force.set(0, 0, 0);
    finish(particle);
}

namespace {

// The "Position" variable of the node's "Transform" controller, or null.
Core::Variable* findPath(const Node& node)
{
    const Core::Ref<Controller> transform = node.findController("Transform");
    if (!transform)
        return nullptr;
    // The cast also gives null for a variable of another type, so one null test covers a missing
    // controller, a missing variable and a wrong type.
    return dynamic_cast<Core::Vector3Variable*>(transform->find("Position").get());
}

Math::Vector3 pathAt(Core::Variable& path, float t)
{
    Core::Vector3Value value;
    path.evaluate(t, &value);
    return value.value();
}

}

void SplineEmitter::preUpdate(float t)
{
    // Kept because initParticle receives no time of its own. This override must also call
    // accumulate itself, or no spawns would build up.
    m_emitTime = t;
    accumulate();
}

void SplineEmitter::initParticle(Particle& particle)
{
    Core::Variable* path = findPath(*this);
    if (!path) {
        // Every stored record is updated through its emitter, and the
        // emission loop ends only when the spawns are used up.
        particle.emitter = this;
        m_props.spawnAccumulator -= 1.0f;
        particle.position = getWorldPosition();
        particle.previousPosition = particle.position;
        particle.timeLeft = 0.0f;
        return;
    }
    const Math::Vector3 p = pathAt(*path, m_emitTime);
    ParticleEmitter::initParticle(particle);
    const Math::Vector3 offset = randomVector3() * (m_props.rangeHigh - m_props.rangeLow);
    // Two fields change their meaning for this emitter: previousPosition holds the fixed offset
    // from the path, and lifetime, set below, holds the particle's time on the path.
    particle.previousPosition = offset;
    particle.position = p + offset;
    // Has to be copied before the next line replaces the lifetime with the path time.
    particle.timeLeft = particle.lifetime;
    particle.lifetime = m_emitTime;
}

void SplineEmitter::updateParticle(Particle& particle, float dt)
{
    Core::Variable* path = findPath(*this);
    if (!path)
        return;
    particle.size += m_props.sizeRate * dt;
    particle.timeLeft -= dt;
    // speedBase sets the pace along the path: at 2 the particle runs through it twice as fast, at
    // 0 it stays at one point, while timeLeft falls by dt either way.
    particle.lifetime += m_props.speedBase * dt;
    // Evaluated anew from the path time and the offset, so no position error builds up;
    // previousPosition must not be updated here as the other emitters do.
    particle.position = pathAt(*path, particle.lifetime) + particle.previousPosition;
    particle.energy -= m_props.energyDecay * dt;
    particle.colour.w = particle.energy;
    particle.force.set(0, 0, 0);
    finish(particle);
}

}
