#pragma once

#include "core/ChargedArray.h"
#include "core/Ref.h"
#include "math/Plane.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Shader.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// One particle, held by value; shared with the emitters, the operators and
// the drawing. 96 bytes with 4-byte pointers; the emitter pointer makes it
// 104 here. Never streamed.
struct Particle {
    // Created the record and moves it; not owning.
    ParticleEmitter* emitter = nullptr;
    float energy = 1.0f;
    float mass = 1.0f;
    // 1 / mass, or 0 where that is not finite: a mass of 0 takes no force.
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
    // Signed distance to the near plane, for the sort; -infinity for NaN.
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

// The particle system node: its records, the emitters that create and move
// them and the operators that push them, found by name when the scene is
// linked; sorted far to near and handed to the renderer when drawn.
// Drawable and transparent after construction. Steps by the renderer's
// frame time, not the scene time.
class Particles : public Node {
public:
    // An emitter owing more emits the rest in later steps.
    static constexpr std::size_t kMaxEmittedPerStep = 100000;
    // Every frame steps, sorts and draws every record, some 200 ns each, and
    // each operator acts on it again: a node emits no more records than
    // would make records x getWorkPerRecord() pass this, some 25 ms a frame.
    static constexpr std::size_t kMaxRecords = 100000;
    // The same work of all particle nodes together, so that many nodes
    // (sharing one owing emitter, say) cannot make a frame long or exhaust
    // memory.
    static constexpr std::size_t kMaxTotalRecords = 150000;

    Particles();
    ~Particles() override;
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;

    // Records the live particle nodes hold, as their last step counted them:
    // each once, and once more for each unit of its node's operators' work.
    static std::size_t getTotalRecords() { return s_totalRecords; }
    // Lowers the shared limit (tests); kMaxTotalRecords by default.
    static void setTotalRecordLimit(std::size_t limit) { s_totalLimit = limit; }

    // Within the room the link reserved a step emits no more; records put
    // in from outside are charged as the array grows.
    Core::ChargedArray<Particle>& getParticles() { return m_particles; }
    const Core::ChargedArray<Particle>& getParticles() const { return m_particles; }
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    const Core::Ref<Rend::Shader>& getMaterial() const { return m_material; }
    // Transparent without a mesh, opaque with one.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    std::uint16_t getDrawFlags() const { return m_drawFlags; }
    void setDrawFlags(std::uint16_t flags) { m_drawFlags = flags; }

    // Empty references are ignored; no duplicate test. Force-to-velocity
    // operators go to the back, every other to the front, so forces are
    // gathered before they turn into velocity.
    void addEmitter(const Core::Ref<ParticleEmitter>& emitter);
    void addOperator(const Core::Ref<ParticleOperator>& op);
    // The first equal entry. Records of an emitter no longer listed lose it
    // and die: nothing else keeps it alive for them.
    void removeEmitter(const Core::Ref<ParticleEmitter>& emitter);
    void removeOperator(const Core::Ref<ParticleOperator>& op);
    bool hasEmitter(const Core::Ref<ParticleEmitter>& emitter) const;
    bool hasOperator(const Core::Ref<ParticleOperator>& op) const;
    const std::vector<Core::Ref<ParticleEmitter>>& getEmitters() const { return m_emitters; }
    const std::vector<Core::Ref<ParticleOperator>>& getOperators() const { return m_operators; }
    // Names read from a stream, until linked; charged while held.
    const std::vector<std::string>& getEmitterNames() const { return m_emitterNames; }
    const std::vector<std::string>& getOperatorNames() const { return m_operatorNames; }

    // The stored names, searched from the root; what is not found or of
    // another kind is dropped. Clears the names.
    void link(const Core::Ref<Node>& root) override;
    // One step by the renderer's frame time (0 without a renderer).
    void preUpdate(float t) override;
    // The operators in list order, every record's own emitter update, then
    // the emitters' owed spawns, and the local bounds around all records.
    void step(float dt);
    // What one record costs a frame: 1, the operators' work on it, and the
    // drawing of the mesh when there is one.
    std::size_t getWorkPerRecord() const;
    // The most records the node holds alone, kMaxRecords / getWorkPerRecord().
    std::size_t getRecordLimit() const;
    // The records the emitters ask at most: what they owe, a burst's spawn
    // rate, else the spawn rate times the longest lifetime.
    double getAskedRecords() const;
    void describeLowered(std::vector<std::string>& lowered) const override;
    // The records the link reserves: what the emitters ask, at least
    // kReservedRecords, within the node's record limit (none for a limit
    // of 0). Past the total the node holds the whole records the room
    // leaves, and a step never emits past what it holds.
    std::size_t plannedRecords() const;
    static constexpr std::size_t kReservedRecords = 1024;
    // The planned records' bytes: the share that takes only the room left.
    std::uint64_t recordBytes() const;
    // The planned records and the names held until linked.
    std::uint64_t chargedBytes() const override;

    // Farther first; a NaN depth counts as nearest.
    static bool fartherFirst(const Particle& a, const Particle& b);
    // Every record's signed distance to the plane (a NaN one stored as
    // -infinity), then the records farther first.
    void sortByDepth(const Math::Plane& nearPlane);
    // sortByDepth with the renderer's near plane, then drawParticles.
    void render(Rend::Renderer& renderer) override;

    // The node record, the material and mesh names, then the emitter and the
    // operator names. Writing names the linked lists, so a node written
    // before it is linked writes none; operators go in an order that reads
    // back into the same application order. Names cut short throw.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void dropUnlistedEmitters();
    // The records' room made anew at the plan: past the total as many whole
    // records as the room leaves, never fewer than it holds. Room for those
    // it holds refused, it throws and keeps them.
    void reserveRecords();

    std::uint16_t m_drawFlags = PARTICLES_QUADS;
    std::vector<Core::Ref<ParticleEmitter>> m_emitters;
    Core::ChargedArray<std::string> m_emitterNames;
    std::vector<Core::Ref<ParticleOperator>> m_operators;
    Core::ChargedArray<std::string> m_operatorNames;
    Core::ChargedArray<Particle> m_particles;
    std::size_t m_countedRecords = 0;
    bool m_reserved = false;
    static std::size_t s_totalRecords;
    static std::size_t s_totalLimit;
    Core::Ref<Rend::Shader> m_material;
    Core::Ref<Mesh> m_mesh;
};

using ParticlesCreator = Core::TypedCreator<Particles>;

}
