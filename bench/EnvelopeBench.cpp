// Envelope evaluation cost against the key count: a span search over one
// sorted array should keep 10,000 keys within twice the cost of 10.
//   build/release/bench/EnvelopeBench --benchmark_repetitions=5
#include "math/Envelope.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

Core::Ref<Math::Envelope> makeEnvelope(int keyCount)
{
    Core::Ref<Math::Envelope> e(new Math::Envelope);
    for (int i = 0; i < keyCount; ++i) {
        // Alternate shapes so every span runs a Hermite or linear curve.
        const float t = static_cast<float>(i);
        e->insertKey(Math::EnvelopeKey::createTCB(static_cast<float>(i % 17), t, 0.1f, 0.0f, -0.2f));
        if (i % 3 == 0)
            e->insertKey(Math::EnvelopeKey::createLinear(static_cast<float>(i % 5), t + 0.5f));
    }
    return e;
}

// Times spread over the whole key range, in a scrambled order or rising like
// the frames of a playing demo.
std::vector<float> sampleTimes(int keyCount, bool scrambled)
{
    std::vector<float> times(4096);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < times.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float u = scrambled ? static_cast<float>(seed >> 8) / 16777216.0f
                                  : static_cast<float>(i) / static_cast<float>(times.size());
        times[i] = u * static_cast<float>(keyCount - 1);
    }
    return times;
}

void run(benchmark::State& state, bool scrambled)
{
    const int keyCount = static_cast<int>(state.range(0));
    const Core::Ref<Math::Envelope> e = makeEnvelope(keyCount);
    const std::vector<float> times = sampleTimes(keyCount, scrambled);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->evaluate(times[i]));
        i = (i + 1) & (times.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void evaluateScrambled(benchmark::State& state) { run(state, true); }
void evaluateInFrameOrder(benchmark::State& state) { run(state, false); }

}

BENCHMARK(evaluateScrambled)->Arg(10)->Arg(10000);
BENCHMARK(evaluateInFrameOrder)->Arg(10)->Arg(10000);
