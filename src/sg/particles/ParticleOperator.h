#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

namespace SG {

struct Particle;

// A scene node that acts on every record of the particle nodes that name
// it, about its own world position and axes as last updated. Records whose
// energy is not above 0 are left alone (the reflection mesh tests them too).
class ParticleOperator : public Node {
public:
    virtual void apply(Core::ChargedArray<Particle>& particles, float dt) = 0;
    // What apply costs on one record, in the units the particle nodes'
    // budget counts a record's own step in: one pass with a few sines.
    virtual std::size_t getWorkPerRecord() const { return 1; }
};

// A push of constant magnitude strength away from the centre (a pull when
// negative) on records within the radius, into their force.
class RadialForce : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    float getRadius() const { return m_radius; }
    void setRadius(float radius) { m_radius = radius; }
    float getStrength() const { return m_strength; }
    void setStrength(float strength) { m_strength = strength; }
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_strength = 1.0f;
};

// A soft floor through the node, facing its world y axis. Factor 0 kills
// whatever goes behind it.
class ReflectionPlane : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    float getFactor() const { return m_factor; }
    void setFactor(float factor) { m_factor = factor; }
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_factor = 0.0f;
};

// A soft ball about the node that pushes records out by their squared
// penetration.
class ReflectionSphere : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    float getRadius() const { return m_radius; }
    void setRadius(float radius) { m_radius = radius; }
    float getFactor() const { return m_factor; }
    void setFactor(float factor) { m_factor = factor; }
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_factor = 0.0f;
};

// Records whose next step crosses a triangle front to back are put on the
// surface and lose factor x their normal velocity. Builds the mesh's edge
// planes on first use.
class ReflectionMesh : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    // Each record is tested against every triangle.
    std::size_t getWorkPerRecord() const override;
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // Builds the mesh's edge planes when it lacks them, so that a step
    // tests against them without making (and charging) them.
    void setMesh(const Core::Ref<Mesh>& mesh);
    float getFactor() const { return m_factor; }
    void setFactor(float factor) { m_factor = factor; }
    // The mesh by name from the mesh library, then the factor.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<Mesh> m_mesh;
    float m_factor = 0.0f;
};

// Moves positions along the node's world z axis by strength per second.
class Force : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    float getStrength() const { return m_strength; }
    void setStrength(float strength) { m_strength = strength; }
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_strength = 0.0f;
};

// Turns the gathered force into velocity; the emitters clear the force.
class ForceToVelocity : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
};

// Turns positions within the radius about the node's world y axis, by an
// angle of (distance / radius)^exponent x strength per second.
class VortexForce : public ParticleOperator {
public:
    void apply(Core::ChargedArray<Particle>& particles, float dt) override;
    float getRadius() const { return m_radius; }
    void setRadius(float radius) { m_radius = radius; }
    float getStrength() const { return m_strength; }
    void setStrength(float strength) { m_strength = strength; }
    float getExponent() const { return m_exponent; }
    void setExponent(float exponent) { m_exponent = exponent; }
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_strength = 0.0f;
    float m_exponent = 1.0f;
};

using RadialForceCreator = Core::TypedCreator<RadialForce>;
using ReflectionPlaneCreator = Core::TypedCreator<ReflectionPlane>;
using ReflectionSphereCreator = Core::TypedCreator<ReflectionSphere>;
using ReflectionMeshCreator = Core::TypedCreator<ReflectionMesh>;
using ForceCreator = Core::TypedCreator<Force>;
using ForceToVelocityCreator = Core::TypedCreator<ForceToVelocity>;
using VortexForceCreator = Core::TypedCreator<VortexForce>;

}
