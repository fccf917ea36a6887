#include "sg/particles/Particles.h"

#include "core/MemoryTotal.h"
#include "core/Streamable.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/NodeDrawing.h"
#include "sg/SceneDrawing.h"
#include "sg/StreamFields.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace SG {

namespace {

template <class T>
void writeNames(std::ostream& out, const std::vector<Core::Ref<T>>& nodes)
{
    Core::writeU32(out, static_cast<std::uint32_t>(nodes.size()));
    for (const Core::Ref<T>& node : nodes)
        Core::writeString(out, node->getName());
}

// The node of that name and kind that the particle system names; a miss is reported.
template <class T>
Core::Ref<T> findKind(const Node& system, const Core::Ref<Node>& root, const std::string& name, const char* what)
{
    Core::Ref<T> found;
    if (root)
        found = Core::Ref<T>(dynamic_cast<T*>(root->find(name).get()));
    if (!found)
        reportMissingName(&system, what, name);
    return found;
}

template <class T>
void removeFirst(std::vector<Core::Ref<T>>& list, const Core::Ref<T>& entry)
{
    const auto it = std::find(list.begin(), list.end(), entry);
    if (it != list.end())
        list.erase(it);
}

// Grows [lo, hi] to take p, one component at a time.
inline void extend(float& lo, float& hi, float v)
{
    if (v < lo)
        lo = v;
    else if (v > hi)
        hi = v;
}

inline void extend(Math::Vector3& lo, Math::Vector3& hi, const Math::Vector3& p)
{
    extend(lo.x, hi.x, p.x);
    extend(lo.y, hi.y, p.y);
    extend(lo.z, hi.z, p.z);
}

}

std::size_t Particles::s_totalRecords = 0;
std::size_t Particles::s_totalLimit = Particles::kMaxTotalRecords;

Particles::Particles()
{
    setDrawable(true);
    markTransparent();
}

Particles::~Particles()
{
    s_totalRecords -= m_countedRecords;
}

void Particles::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    if (mesh)
        clearTransparent();
    else
        markTransparent();
}

void Particles::addEmitter(const Core::Ref<ParticleEmitter>& emitter)
{
    if (emitter)
        m_emitters.push_back(emitter);
}

void Particles::addOperator(const Core::Ref<ParticleOperator>& op)
{
    if (!op)
        return;
    if (dynamic_cast<const ForceToVelocity*>(op.get()))
        m_operators.push_back(op);
    else
        m_operators.insert(m_operators.begin(), op);
}

void Particles::removeEmitter(const Core::Ref<ParticleEmitter>& emitter)
{
    removeFirst(m_emitters, emitter);
    dropUnlistedEmitters();
}

void Particles::removeOperator(const Core::Ref<ParticleOperator>& op)
{
    removeFirst(m_operators, op);
}

bool Particles::hasEmitter(const Core::Ref<ParticleEmitter>& emitter) const
{
    return std::find(m_emitters.begin(), m_emitters.end(), emitter) != m_emitters.end();
}

bool Particles::hasOperator(const Core::Ref<ParticleOperator>& op) const
{
    return std::find(m_operators.begin(), m_operators.end(), op) != m_operators.end();
}

void Particles::dropUnlistedEmitters()
{
    const ParticleEmitter* known = nullptr;
    for (Particle& p : m_particles) {
        if (!p.emitter || p.emitter == known)
            continue;
        const bool listed = std::any_of(m_emitters.begin(), m_emitters.end(),
                                        [&p](const Core::Ref<ParticleEmitter>& e) { return e.get() == p.emitter; });
        if (listed) {
            known = p.emitter;
            continue;
        }
        p.emitter = nullptr;
        p.timeLeft = 0.0f;
    }
}

void Particles::link(const Core::Ref<Node>& root)
{
    m_emitters.clear();
    for (const std::string& name : m_emitterNames)
        addEmitter(findKind<ParticleEmitter>(*this, root, name, "particle emitter"));
    m_emitterNames.clear();
    m_operators.clear();
    for (const std::string& name : m_operatorNames)
        addOperator(findKind<ParticleOperator>(*this, root, name, "particle operator"));
    m_operatorNames.clear();
    dropUnlistedEmitters();
    reserveRecords();
}

std::size_t Particles::plannedRecords() const
{
    const double asked = std::ceil(getAskedRecords());
    const std::size_t limit = getRecordLimit();
    const std::size_t records =
        asked >= static_cast<double>(limit) ? limit : std::max(kReservedRecords, static_cast<std::size_t>(asked));
    return std::min(records, limit);
}

std::uint64_t Particles::recordBytes() const
{
    return Core::ChargedArray<Particle>::bytesFor(plannedRecords());
}

std::uint64_t Particles::chargedBytes() const
{
    return recordBytes() + m_emitterNames.getChargedBytes() + m_operatorNames.getChargedBytes();
}

void Particles::reserveRecords()
{
    m_reserved = true;
    // The room its own records hold in this package's total counts as room
    // for the new ones; records charged to a package before count for none.
    const std::uint64_t room = m_particles.getMostBytes();
    const std::size_t fitting = static_cast<std::size_t>(std::min<std::uint64_t>(room / sizeof(Particle), SIZE_MAX));
    const std::size_t records = std::max(std::min(plannedRecords(), fitting), m_particles.size());
    // The new room is taken before the old goes: refused, the records stay.
    m_particles.setRoom(records, chargeName());
}

void Particles::preUpdate(float)
{
    step(Rend::Renderer::instance ? static_cast<float>(Rend::Renderer::instance->getFrameTime()) : 0.0f);
}

void Particles::step(float dt)
{
    // A node never linked (made in code) reserves at its first step.
    if (!m_reserved)
        reserveRecords();
    for (const Core::Ref<ParticleOperator>& op : m_operators)
        op->apply(m_particles, dt);

    Math::Vector3 lo = m_particles.empty() ? Math::Vector3(0, 0, 0) : m_particles.front().position;
    Math::Vector3 hi = lo;
    // Dead records too: their emitter may bring them back. Records whose
    // emitter was removed have none.
    for (Particle& p : m_particles) {
        if (p.emitter)
            p.emitter->updateParticle(p, dt);
        extend(lo, hi, p.position);
    }

    // Records set from outside the step count from here on.
    s_totalRecords -= m_countedRecords;
    const std::size_t othersRecords = s_totalRecords;
    const std::size_t work = getWorkPerRecord();
    // Within the storage reserved and charged: a step allocates nothing.
    const std::size_t affordable = m_particles.capacity();
    const std::size_t limit = std::min(
        std::min(kMaxRecords, s_totalLimit - std::min(othersRecords, s_totalLimit)) / work, affordable);
    std::size_t emitted = 0;
    for (const Core::Ref<ParticleEmitter>& emitter : m_emitters) {
        while (emitted < kMaxEmittedPerStep && m_particles.size() < limit && emitter->canEmit()) {
            Particle p;
            emitter->initParticle(p);
            m_particles.push_back(p);
            extend(lo, hi, p.position);
            ++emitted;
        }
    }
    m_countedRecords = m_particles.size() * work;
    s_totalRecords = othersRecords + m_countedRecords;

    setLocalBounds(Vis::BoundingSphere(lo + (hi - lo) * 0.5f, lo.distance(hi) * 0.5f));
}

std::size_t Particles::getWorkPerRecord() const
{
    // A record drawn as the mesh costs some eight steps for each unit of
    // the mesh's drawing.
    constexpr std::size_t kStepsPerMeshWork = 8;
    std::size_t work = 1 + (m_mesh ? kStepsPerMeshWork * meshDrawWork(*m_mesh) : 0);
    // Saturates: a sum past the budget emits nothing either way.
    for (const Core::Ref<ParticleOperator>& op : m_operators)
        work = std::min(work + op->getWorkPerRecord(), kMaxTotalRecords + 1);
    return work;
}

std::size_t Particles::getRecordLimit() const
{
    return kMaxRecords / getWorkPerRecord();
}

double Particles::getAskedRecords() const
{
    double asked = 0.0;
    for (const Core::Ref<ParticleEmitter>& emitter : m_emitters) {
        const ParticleEmitterProps& props = emitter->getProps();
        const double rate = std::max(0.0, static_cast<double>(props.spawnRate));
        const double life = std::max(0.0, static_cast<double>(props.lifetimeBase) + std::fabs(static_cast<double>(props.lifetimeVariance)));
        asked += std::max(0.0, static_cast<double>(props.spawnAccumulator));
        asked += (props.flags & EMITTER_BURST) != 0 ? rate : rate * life;
    }
    // NaN counts as asking nothing, infinity as asking past any limit.
    return std::isnan(asked) ? 0.0 : asked;
}

void Particles::describeLowered(std::vector<std::string>& lowered) const
{
    const std::size_t limit = getRecordLimit();
    const double asked = getAskedRecords();
    if (asked <= static_cast<double>(limit))
        return;
    const std::string of =
        std::isinf(asked) ? "endless" : "up to " + std::to_string(static_cast<std::int64_t>(std::min(asked, 1e18)));
    lowered.push_back("at most " + std::to_string(limit) + " records (" + std::to_string(getWorkPerRecord()) +
                      " units of work each), of the " + of + " its emitters ask; fewer are emitted");
}

bool Particles::fartherFirst(const Particle& a, const Particle& b)
{
    // NaN would break the strict weak order the sort needs.
    const auto key = [](float depth) { return std::isnan(depth) ? -std::numeric_limits<float>::infinity() : depth; };
    return key(a.viewDepth) > key(b.viewDepth);
}

void Particles::sortByDepth(const Math::Plane& nearPlane)
{
    // A NaN depth is stored as the nearest possible one, so the sort can
    // compare plainly.
    constexpr float kNearest = -std::numeric_limits<float>::infinity();
    for (Particle& particle : m_particles) {
        const float depth = nearPlane.distance(particle.position);
        particle.viewDepth = std::isnan(depth) ? kNearest : depth;
    }
    std::sort(m_particles.begin(), m_particles.end(),
              [](const Particle& a, const Particle& b) { return a.viewDepth > b.viewDepth; });
}

void Particles::render(Rend::Renderer& renderer)
{
    sortByDepth(renderer.getFrustum().plane(Vis::Frustum::kNear));
    drawParticles(renderer, *this);
}

void Particles::read(std::istream& in)
{
    Node::read(in);
    m_material = readMaterial(*this, in);
    m_mesh = findMesh(*this, Core::readString(in));
    m_emitters.clear();
    m_emitterNames.clear();
    readNameList(in, m_emitterNames, chargeName(), "particle emitter names cut short");
    m_operators.clear();
    m_operatorNames.clear();
    readNameList(in, m_operatorNames, chargeName(), "particle operator names cut short");
    dropUnlistedEmitters();
}

void Particles::write(std::ostream& out) const
{
    Node::write(out);
    writeName(out, m_material);
    writeName(out, m_mesh);
    writeNames(out, m_emitters);
    // In an order that reading turns back into this list: the others
    // reversed (reading puts each at the front), then force-to-velocity.
    std::vector<Core::Ref<ParticleOperator>> stored;
    for (auto it = m_operators.rbegin(); it != m_operators.rend(); ++it)
        if (!dynamic_cast<const ForceToVelocity*>(it->get()))
            stored.push_back(*it);
    for (const Core::Ref<ParticleOperator>& op : m_operators)
        if (dynamic_cast<const ForceToVelocity*>(op.get()))
            stored.push_back(op);
    writeNames(out, stored);
}

}
