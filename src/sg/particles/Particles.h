#pragma once

#include "core/Ref.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Shader.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <vector>

namespace SG {

class ParticleEmitter;

// One particle, held by value; shared with the emitters, the operators and
// the drawing. 96 bytes with 4-byte pointers; the emitter pointer makes it
// 104 here. Never streamed.
struct Particle {
    // Created the record and moves it; not owning.
    ParticleEmitter* emitter = nullptr;
    float energy = 1.0f;
    float mass = 1.0f;
    float inverseMass = 1.0f;
    // Half the quad edge, the mesh scale.
    float size = 1.0f;
    // Drawn (except as a mesh) only while above 0.
    float timeLeft = 0.0f;
    float lifetime = 0.0f;
    // World coordinates.
    Math::Vector3 position{0, 0, 0};
    Math::Vector3 previousPosition{0, 0, 0};
    Math::Vector3 velocity{0, 0, 0};
    Math::Vector3 force{0, 0, 0};
    // RGBA as four floats, the vertex colour.
    Math::Vector4 colour{255, 255, 255, 255};
    // Signed distance to the near plane, for the sort.
    float viewDepth = 0.0f;
};
static_assert(sizeof(Particle) == (sizeof(void*) == 4 ? 96 : 104));

// Draw-flag bits.
constexpr std::uint16_t PARTICLES_POINTS = 0x1;
constexpr std::uint16_t PARTICLES_LINES = 0x2;
constexpr std::uint16_t PARTICLES_QUADS = 0x4;
constexpr std::uint16_t PARTICLES_LOOP = 0x8;
constexpr std::uint16_t PARTICLES_STRIP = 0x10;
constexpr std::uint16_t PARTICLES_STREAKS = 0x20;

// The particle system node: its records, material, mesh and draw flags,
// sorted far to near and handed to the renderer when drawn. Drawable and
// transparent after construction.
class Particles : public Node {
public:
    Particles();

    std::vector<Particle>& getParticles() { return m_particles; }
    const std::vector<Particle>& getParticles() const { return m_particles; }
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    const Core::Ref<Rend::Shader>& getMaterial() const { return m_material; }
    // Transparent without a mesh, opaque with one.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    std::uint16_t getDrawFlags() const { return m_drawFlags; }
    void setDrawFlags(std::uint16_t flags) { m_drawFlags = flags; }

    // Farther first; a NaN depth counts as nearest.
    static bool fartherFirst(const Particle& a, const Particle& b);
    // Depths from the renderer's near plane, the sort, then drawParticles.
    void render(Rend::Renderer& renderer) override;

private:
    std::uint16_t m_drawFlags = PARTICLES_QUADS;
    std::vector<Particle> m_particles;
    Core::Ref<Rend::Shader> m_material;
    Core::Ref<Mesh> m_mesh;
};

}
