// One step of a particle node with as many live smoke records as it keeps
// under a force and a force-to-velocity operator (each operator adds a unit
// of work a record, so Particles::kMaxRecords / 3: 33,333 today; the
// "records" counter shows them), then the depth sort, against a plain loop
// over a std::vector of the same records doing the same arithmetic and
// random draws, then std::sort.
//   build/release/bench/ParticleBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true   (one command line)
#include "math/Plane.h"
#include "math/Random.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Owed by the emitter: more than the node keeps.
constexpr std::size_t kOwed = SG::Particles::kMaxRecords;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kStrength = 0.5f;

// A camera at z = 10 looking down -z.
const Math::Plane kNearPlane(Math::Vector3(0, 0, -1), 10.0f);

// Records that never die: no decay, no growth, a long life.
Core::Ref<SG::SmokeEmitter> smoke()
{
    Core::Ref<SG::SmokeEmitter> emitter(new SG::SmokeEmitter);
    SG::ParticleEmitterProps& props = emitter->getProps();
    props.spread = 0.5f;
    props.windDirection.set(0, 1, 0);
    props.lifetimeBase = 1e9f;
    props.energyDecay = 0.0f;
    props.sizeRate = 0.0f;
    props.spawnAccumulator = static_cast<float>(kOwed);
    emitter->updateTransform();
    return emitter;
}

struct System {
    Core::Ref<SG::SmokeEmitter> emitter = smoke();
    Core::Ref<SG::Force> force{new SG::Force};
    Core::Ref<SG::ForceToVelocity> toVelocity{new SG::ForceToVelocity};
    SG::Particles particles;

    System()
    {
        Math::setRandomSeed(1);
        force->setStrength(kStrength);
        force->updateTransform();
        particles.addEmitter(emitter);
        particles.addOperator(force);
        particles.addOperator(toVelocity);
        particles.step(0.0f);
    }
};

void BM_ParticleNodeStepAndSort(benchmark::State& state)
{
    System system;
    for (auto _ : state) {
        system.particles.step(kDt);
        system.particles.sortByDepth(kNearPlane);
        benchmark::DoNotOptimize(system.particles.getParticles().data());
    }
    const auto records = static_cast<std::int64_t>(system.particles.getParticles().size());
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["records"] = static_cast<double>(records);
}

void extend(float& lo, float& hi, float v)
{
    if (v < lo)
        lo = v;
    else if (v > hi)
        hi = v;
}

// The same work written out: the two operators, the smoke update with its
// finish, the bounds, the depths and the sort.
void plainStep(std::vector<SG::Particle>& records, const SG::ParticleEmitterProps& props, const Math::Vector3& axis,
               Math::Vector3& lo, Math::Vector3& hi)
{
    const Math::Vector3 push = axis * (kStrength * kDt);
    for (SG::Particle& p : records)
        if (p.energy > 0.0f)
            p.position += push;
    for (SG::Particle& p : records)
        if (p.energy > 0.0f)
            p.velocity += p.force * p.inverseMass * kDt;
    lo = hi = records.front().position;
    for (SG::Particle& p : records) {
        Math::Vector3 j;
        j.z = Math::nextRandom();
        j.y = Math::nextRandom();
        j.x = Math::nextRandom();
        j.normalize();
        const float r = Math::nextRandom();
        j *= r * 0.5f * props.spread;
        j.y = 0.0f;
        p.size += props.sizeRate * kDt;
        p.previousPosition = p.position;
        p.position += (j + p.velocity) * kDt;
        p.timeLeft -= kDt;
        p.energy -= props.energyDecay * kDt;
        p.force.set(0, 0, 0);
        p.colour.w = p.energy * props.colour.w;
        if (p.energy < 0.0f || p.size < 0.0f)
            p.timeLeft = 0.0f;
        extend(lo.x, hi.x, p.position.x);
        extend(lo.y, hi.y, p.position.y);
        extend(lo.z, hi.z, p.position.z);
    }
}

void BM_PlainLoopStepAndSort(benchmark::State& state)
{
    System system;
    std::vector<SG::Particle> records = system.particles.getParticles();
    const SG::ParticleEmitterProps props = system.emitter->getProps();
    const Math::Vector3 axis = system.force->getWorldAxisZ();
    Math::Vector3 lo;
    Math::Vector3 hi;
    for (auto _ : state) {
        plainStep(records, props, axis, lo, hi);
        for (SG::Particle& p : records)
            p.viewDepth = kNearPlane.distance(p.position);
        std::sort(records.begin(), records.end(),
                  [](const SG::Particle& a, const SG::Particle& b) { return a.viewDepth > b.viewDepth; });
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
    state.counters["records"] = static_cast<double>(records.size());
}

BENCHMARK(BM_ParticleNodeStepAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopStepAndSort)->Unit(benchmark::kMillisecond);

}
