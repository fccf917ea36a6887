// Envelope costs against the key count. Evaluation: a show reads every
// envelope at the frame's time, which only rises, so evaluateInFrameOrder is
// the measure: 10,000 keys within 1.25 times the cost of 10. The scrambled
// reads check that remembering the last span costs nothing where it cannot
// help (evaluateScrambledUnrepeated draws a new time for every call, since
// the 4,096 times of evaluateScrambled repeat and let the branch predictor
// learn the small envelope's search). readFourKeys is the memory floor at the
// same places: the four neighbouring keys a curved span reads, over an array
// of the same keys, with no search, each read on its own or waiting for the
// one before (chained). Building key by key, from 10 to 10,000 keys: the cost
// per key should stay near flat in time order and grow like log n scrambled
// (one sort at the first read), where inserting in place grows like n; past
// that, a sort of keys that outgrow the nearest caches.
// appendAndRead appends keys in time order and reads after each one, as a
// recorder that plays back what it records: its cost per key should stay flat
// from 100 to 10,000 keys (within a factor of 2), where rebuilding the span
// index at every read grows like n.
//   build/release/bench/EnvelopeBench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line)
#include "math/Envelope.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kSampleCount = 4096;

// 0 to 1 in a fixed scrambled order.
std::vector<float> scrambledFractions(std::size_t count)
{
    std::vector<float> out(count);
    std::uint32_t seed = 1;
    for (float& u : out) {
        seed = seed * 1664525u + 1013904223u;
        u = static_cast<float>(seed >> 8) / 16777216.0f;
    }
    return out;
}

// Keys at whole seconds; every third one linear, the others TCB, so spans run
// both curves.
std::vector<Math::EnvelopeKey> rampKeys(int keyCount)
{
    std::vector<Math::EnvelopeKey> keys;
    for (int i = 0; i < keyCount; ++i) {
        const float value = static_cast<float>(i % 17);
        const float t = static_cast<float>(i);
        keys.push_back(i % 3 == 1 ? Math::EnvelopeKey::createLinear(value, t)
                                  : Math::EnvelopeKey::createTCB(value, t, 0.1f, 0.0f, -0.2f));
    }
    return keys;
}

Core::Ref<Math::Envelope> makeEnvelope(const std::vector<Math::EnvelopeKey>& keys)
{
    Core::Ref<Math::Envelope> e(new Math::Envelope);
    for (const Math::EnvelopeKey& key : keys)
        e->insertKey(key);
    return e;
}

// Times spread over the whole key range, in a scrambled order or rising like
// the frames of a playing demo.
std::vector<float> sampleTimes(int keyCount, bool scrambled)
{
    std::vector<float> times = scrambledFractions(kSampleCount);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const float u = scrambled ? times[i] : static_cast<float>(i) / static_cast<float>(kSampleCount);
        times[i] = u * static_cast<float>(keyCount - 1);
    }
    return times;
}

void evaluate(benchmark::State& state, bool scrambled)
{
    const int keyCount = static_cast<int>(state.range(0));
    const Core::Ref<Math::Envelope> e = makeEnvelope(rampKeys(keyCount));
    const std::vector<float> times = sampleTimes(keyCount, scrambled);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->evaluate(times[i]));
        i = (i + 1) & (kSampleCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void evaluateScrambled(benchmark::State& state) { evaluate(state, true); }
void evaluateInFrameOrder(benchmark::State& state) { evaluate(state, false); }

// A new scrambled time for every call. The 4,096 times above come round again
// and again, and the branch predictor learns their searches through a few
// keys; it cannot learn these.
void evaluateScrambledUnrepeated(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const Core::Ref<Math::Envelope> e = makeEnvelope(rampKeys(keyCount));
    const float scale = static_cast<float>(keyCount - 1) / 16777216.0f;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(e->evaluate(static_cast<float>(seed >> 8) * scale));
    }
    state.SetItemsProcessed(state.iterations());
}

void readFourKeys(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const bool chained = state.range(1) != 0;
    const std::vector<Math::EnvelopeKey> keys = rampKeys(keyCount);
    const std::vector<float> times = sampleTimes(keyCount, true);
    std::size_t i = 0;
    float carry = 0.0f;
    for (auto _ : state) {
        // The span's start is the key at or below the time; the curve reads
        // one key before it and two after.
        const std::size_t k0 = static_cast<std::size_t>(times[i] + carry);
        const std::size_t first = k0 > 0 ? k0 - 1 : 0;
        const std::size_t last = k0 + 3 < keys.size() ? k0 + 3 : keys.size();
        float sum = 0.0f;
        for (std::size_t k = first; k < last; ++k)
            sum += keys[k].value * keys[k].tension;
        benchmark::DoNotOptimize(sum);
        // 0 for these finite values, yet the next place waits for it.
        if (chained)
            carry = sum * 0.0f;
        i = (i + 1) & (kSampleCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Inserts every key, then evaluates once, so sorting or indexing left to the
// first read is counted. Scrambled, each pass starts at another place in the
// list: sorting the same order again and again lets the branch predictor learn
// the comparisons of 1,000 keys, not those of 10,000, and that more than the
// sort made the cost per key grow 4 times between them.
void build(benchmark::State& state, bool scrambled)
{
    const int keyCount = static_cast<int>(state.range(0));
    std::vector<Math::EnvelopeKey> keys = rampKeys(keyCount);
    if (scrambled) {
        const std::vector<float> u = scrambledFractions(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i].time = u[i] * static_cast<float>(keyCount);
    }
    std::size_t start = 0;
    for (auto _ : state) {
        Core::Ref<Math::Envelope> e(new Math::Envelope);
        for (std::size_t i = start; i < keys.size(); ++i)
            e->insertKey(keys[i]);
        for (std::size_t i = 0; i < start; ++i)
            e->insertKey(keys[i]);
        benchmark::DoNotOptimize(e->evaluate(0.5f));
        if (scrambled)
            start = (start + keys.size() / 16 + 1) % keys.size();
    }
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(keyCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void buildInTimeOrder(benchmark::State& state) { build(state, false); }
void buildScrambled(benchmark::State& state) { build(state, true); }

// Each key appended after the last, then the envelope read half a second
// before it: in its newest span.
void appendAndRead(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    const std::vector<Math::EnvelopeKey> keys = rampKeys(keyCount);
    for (auto _ : state) {
        Core::Ref<Math::Envelope> e(new Math::Envelope);
        for (const Math::EnvelopeKey& key : keys) {
            e->insertKey(key);
            benchmark::DoNotOptimize(e->evaluate(key.time - 0.5f));
        }
    }
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(keyCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(evaluateScrambled)->Arg(10)->Arg(10000);
BENCHMARK(evaluateInFrameOrder)->Arg(10)->Arg(10000);
BENCHMARK(evaluateScrambledUnrepeated)->Arg(10)->Arg(10000);
BENCHMARK(readFourKeys)->ArgNames({"keys", "chained"})->Args({10, 0})->Args({10000, 0})->Args({10, 1})->Args({10000, 1});
BENCHMARK(buildInTimeOrder)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(buildScrambled)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(appendAndRead)->Arg(100)->Arg(10000);
