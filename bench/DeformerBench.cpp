// Per-vertex cost of the mesh deformers on a 100,000-vertex dynamic mesh,
// each against a plain loop applying the same formula to a
// std::vector<Math::Vector3>; and the lazy points controller's cost, which
// evaluates the node's transform variables per vertex. The plain loops take
// the controllers' parameters as values known only at run time, as the
// controllers do: folded constants would drop a division or a subtraction
// per vertex from the formula.
//   build/release/bench/DeformerBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true   (one command line)
#include "params/Variable.h"
#include "math/Matrix4.h"
#include "math/Perlin.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/controllers/PerlinController.h"
#include "sg/controllers/SinWaveController.h"
#include "sg/controllers/TwistControllers.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Model.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVertices = 100000;
constexpr float kPi = 3.1415927f;

// Fills ten layers of 100 x 100 points, x running fastest, then y, then z. Index 12345 has column
// 45, row 23 and layer 1, which gives about (-0.1, 0.46, 0.2). The controllers and the plain loops
// both start from these points, so they deform the same shape.
std::vector<Math::Vector3> grid()
{
    std::vector<Math::Vector3> points;
    for (int i = 0; i < kVertices; ++i)
        points.emplace_back(static_cast<float>(i % 100) * 0.02f - 1.0f, static_cast<float>(i / 100 % 100) * 0.02f,
                            static_cast<float>(i / 10000) * 0.2f);
    return points;
}

// Only positions are filled in and the index list is empty: the mesh is there to be deformed, not
// drawn.
Core::Ref<SG::Model> modelWith(const Core::Ref<SG::Controller>& controller)
{
    std::vector<SG::Vertex> vertices(kVertices);
    const std::vector<Math::Vector3> points = grid();
    for (int i = 0; i < kVertices; ++i)
        vertices[static_cast<std::size_t>(i)].position = points[static_cast<std::size_t>(i)];
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(vertices, {}));
    mesh->setFlags(SG::MESH_DYNAMIC);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    model->addController(controller);
    return model;
}

// The name must be one the controller has, as the result of find is dereferenced directly. A
// variable of another type throws std::bad_cast.
void setFloat(SG::Controller& c, const char* name, float value)
{
    dynamic_cast<Core::FloatVariable&>(*c.find(name)).setValue(value);
}

void setInteger(SG::Controller& c, const char* name, int value)
{
    dynamic_cast<Core::IntegerVariable&>(*c.find(name)).setValue(value);
}

// The deformer's apply alone, on positions restored before each pass.
void runController(benchmark::State& state, const Core::Ref<SG::Controller>& controller)
{
    const auto model = modelWith(controller);
    for (auto _ : state) {
        // The restore lies inside the timed loop, so its cost counts too; the copy of the rest
        // points in runPlain is its counterpart. Without it each pass would deform the result of
        // the one before.
        model->preUpdate(0.0f);
        controller->apply(1.0f);
        benchmark::DoNotOptimize(model->getMesh()->getVertex(0).position);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// A float the compiler must treat as unknown (read back through a volatile:
// DoNotOptimize on a float comes back as 0 from g++ 12 at -O2).
float atRunTime(float value)
{
    // The store and the load happen once during set-up, so the volatile adds nothing to the timed
    // loop.
    volatile float stored = value;
    return stored;
}

// Taking the formula as a template parameter lets the compiler inline the lambda into the loop; a
// std::function would add an indirect call per vertex.
template <class Formula>
void runPlain(benchmark::State& state, Formula formula)
{
    const std::vector<Math::Vector3> rest = grid();
    std::vector<Math::Vector3> points = rest;
    for (auto _ : state) {
        // Both vectors have the same size, so this assignment reuses the storage and allocates
        // nothing.
        points = rest;
        for (Math::Vector3& p : points)
            p = formula(p);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_Bend(benchmark::State& state)
{
    Core::Ref<SG::BendController> bend(new SG::BendController);
    setFloat(*bend, "Angle", 1.0f);
    runController(state, bend);
}

void BM_BendPlain(benchmark::State& state)
{
    Math::Matrix4 a, b;
    a.setRotationY(-kPi / 2.0f);
    b.setRotationZ(0.0f);
    // The transpose of a pure rotation is its inverse, so rt takes the bent point back out of the
    // frame that r turned it into.
    const Math::Matrix4 r = a.multiply(b), rt = r.transposed();
    const float k = atRunTime(1.0f);
    const Math::Vector3 center = Math::Vector3(atRunTime(0.0f), atRunTime(0.0f), atRunTime(0.0f));
    runPlain(state, [&](const Math::Vector3& p) {
        const Math::Vector3 q = r.transformPoint(p - center);
        // Height along y becomes arc length on a circle of radius k centred at (k, 0), so k must
        // not be 0. With k = 1 and q.x = 0, height 0 gives turn = pi and stays at (0, 0), while
        // height pi/2 gives turn = pi/2 and lands on (1, 1).
        const float turn = kPi - q.y / k;
        const float c = std::cos(turn), s = std::sin(turn);
        return rt.transformPoint(Math::Vector3(k * c + k - c * q.x, k * s - q.x * s, q.z)) + center;
    });
}

void BM_Twist(benchmark::State& state)
{
    Core::Ref<SG::TwistController> twist(new SG::TwistController);
    setFloat(*twist, "Angle", 1.0f);
    runController(state, twist);
}

void BM_TwistPlain(benchmark::State& state)
{
    const float angle = atRunTime(1.0f), radius = atRunTime(1.0f);
    const Math::Vector3 center = Math::Vector3(atRunTime(0.0f), atRunTime(0.0f), atRunTime(0.0f));
    runPlain(state, [&](const Math::Vector3& p) {
        const Math::Vector3 e = p - center;
        // The turn grows with height: with angle and radius both 1, a point at height 0.5 turns by
        // 0.5 radians about the y axis. Its height and its distance from the axis stay the same.
        const float a = angle * (e.y / radius);
        const float c = std::cos(a), s = std::sin(a);
        return Math::Vector3(c * e.x - s * e.z, e.y, s * e.x + c * e.z) + center;
    });
}

void BM_SinWave(benchmark::State& state)
{
    Core::Ref<SG::SinWaveController> wave(new SG::SinWaveController);
    setFloat(*wave, "Flex", 1.0f);
    setFloat(*wave, "Amplitude 2", 2.0f);
    setFloat(*wave, "Decay", 0.5f);
    runController(state, wave);
}

void BM_SinWavePlain(benchmark::State& state)
{
    // The values of a2, decay and flex repeat what BM_SinWave sets on its controller; change them
    // together or the two benchmarks compute different waves.
    const float a1 = atRunTime(1.0f), a2 = atRunTime(2.0f), kk = atRunTime(1.0f), phase = atRunTime(0.0f);
    const float decay = atRunTime(0.5f), flex = atRunTime(1.0f), t = atRunTime(1.0f);
    const Math::Vector3 center = Math::Vector3(atRunTime(0.0f), atRunTime(0.0f), atRunTime(0.0f));
    runPlain(state, [&](const Math::Vector3& p) {
        Math::Vector3 d = p - center;
        const float l = d.length();
        float amp = 0.0f;
        // A point at the centre has no direction and would divide by zero; it keeps amplitude 0
        // and does not move.
        if (l != 0.0f) {
            // Rounding can push d.y / l just past 1, where acos returns NaN, hence the clamp. The
            // angle from the y axis becomes 0 to 1 and is then folded at 0.5, so up and down
            // behave alike.
            float a = std::acos(Math::clamp(d.y / l, -1.0f, 1.0f)) / kPi;
            if (a > 0.5f)
                a = 1.0f - a;
            const float g = 2.0f * a;
            // Blends from a1 on the axis to a2 at right angles to it. At 45 degrees a = 0.25 and g
            // = 0.5, so amplitudes 1 and 2 give 1.5.
            amp = (1.0f - g) * a1 + a2 * g;
        }
        // One full wave spans a distance of kk, so kk must not be 0. The exponential fades the
        // wave with distance: at l = 2 and decay 0.5 about 0.37 of it is left.
        const float w = std::sin((l / kk + phase) * 6.2831855f + t) * amp * std::exp(-decay * std::abs(l));
        d.y = d.y + flex * w;
        return d + center;
    });
}

void BM_Perlin(benchmark::State& state)
{
    Math::Perlin::instance().init(7);
    Core::Ref<SG::PerlinController> perlin(new SG::PerlinController);
    setInteger(*perlin, "Type", 2);
    setInteger(*perlin, "Displace", 7);
    runController(state, perlin);
}

void BM_PerlinPlain(benchmark::State& state)
{
    // The generator is shared by the whole process, so both Perlin benchmarks seed it with 7
    // themselves and do not depend on which of them runs first.
    Math::Perlin::instance().init(7);
    const Math::Perlin& noise = Math::Perlin::instance();
    const Math::Vector3 offset = Math::Vector3(atRunTime(0.0f), atRunTime(0.0f), atRunTime(0.0f));
    const Math::Vector3 scale = Math::Vector3(atRunTime(1.0f), atRunTime(1.0f), atRunTime(1.0f));
    runPlain(state, [&](const Math::Vector3& p) {
        const Math::Vector3 e = p - offset;
        // A single noise sample moves all three axes. With every scale at 1, w = 0.25 shifts the
        // point by 0.25 along x, y and z alike.
        const float w = noise.noise3(e.x, e.y, e.z);
        return Math::Vector3(e.x + scale.x * w, e.y + scale.y * w, e.z + scale.z * w) + offset;
    });
}

// Runs with the controller's initial settings and has no plain loop beside it, so read its result
// as a cost per vertex of its own, not as a ratio.
void BM_LazyPoints(benchmark::State& state)
{
    Core::Ref<SG::LazyPointsController> lazy(new SG::LazyPointsController);
    runController(state, lazy);
}

BENCHMARK(BM_Bend);
BENCHMARK(BM_BendPlain);
BENCHMARK(BM_Twist);
BENCHMARK(BM_TwistPlain);
BENCHMARK(BM_SinWave);
BENCHMARK(BM_SinWavePlain);
BENCHMARK(BM_Perlin);
BENCHMARK(BM_PerlinPlain);
BENCHMARK(BM_LazyPoints);

}
