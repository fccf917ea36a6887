// Evaluation cost of the expression language against muparser on the same
// expressions, and of one parameter lookup by name. Run:
//   build/release/bench/ExpressionBench --benchmark_repetitions=5
// Every benchmark reports "allocs": heap allocations per evaluation.
#include "params/SEL.h"
#include "core/FrequencyBands.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "params/VariableMap.h"
#include "math/Envelope.h"
#include "math/PeriodicFunction.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Every operator new of the program, on any thread.
std::atomic<long> s_programAllocations{0};

}

// Counts into s_programAllocations; malloc and free stand behind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    s_programAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

namespace {

// One expression in both languages. The muparser form spells out the
// grouping where the two differ (the expression language groups chains to
// the right) and its conditional operator.
struct ExpressionPair {
    const char* name;
    const char* sel;
    const char* muparser;
};

const ExpressionPair kExpressions[] = {
    {"sine", "sin(time*2)*0.5", "sin(time*2)*0.5"},
    {"nested", "sqrt(abs(sin(time)))", "sqrt(abs(sin(time)))"},
    {"if", "if time <= 10 then time*2 else 0 endif", "time<=10 ? time*2 : 0"},
    {"spectrum", "fft(time*10)*2", "fft(time*10)*2"},
    {"chain", "time*2+time*3-time*4+time*5/time-time*0.5",
     "time*2+(time*3-(time*4+(time*5/time-time*0.5)))"},
};

double spectrumBin(double x)
{
    const double bin = x + 0.5 < 0 ? -1 : static_cast<long>(x + 0.5);
    return bin >= 0 && bin < Music::kSpectrumSize ? static_cast<double>(Music::getSpectrum()[static_cast<int>(bin)]) : 0.0;
}

void fillSpectrum()
{
    auto& spectrum = Music::spectrumStorage();
    for (int i = 0; i < Music::kSpectrumSize; ++i)
        spectrum[i] = static_cast<float>(i % 17) * 0.01f;
}

// Times run over [0, 20) so the conditional takes both branches.
float nextTime(float t)
{
    t += 0.001f;
    return t >= 20.0f ? 0.0f : t;
}

void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(s_programAllocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_SEL(benchmark::State& state)
{
    const ExpressionPair& pair = kExpressions[state.range(0)];
    state.SetLabel(pair.name);
    fillSpectrum();
    Core::SEL sel;
    sel.setExpression(pair.sel);
    float t = 0.0f;
    const long before = s_programAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sel.evaluate(t));
        t = nextTime(t);
    }
    reportAllocations(state, before);
}

void BM_muparser(benchmark::State& state)
{
    const ExpressionPair& pair = kExpressions[state.range(0)];
    state.SetLabel(pair.name);
    fillSpectrum();
    mu::Parser parser;
    double time = 0.0;
    parser.DefineVar("time", &time);
    parser.DefineFun("fft", spectrumBin);
    parser.SetExpr(pair.muparser);
    parser.Eval();
    float t = 0.0f;
    const long before = s_programAllocations.load();
    for (auto _ : state) {
        time = t;
        benchmark::DoNotOptimize(parser.Eval());
        t = nextTime(t);
    }
    reportAllocations(state, before);
}

// One parameter of a map shaped like an effect's: eight names, the one read
// a float with a four-key envelope and a sine.
void BM_VariableMapEvaluate(benchmark::State& state)
{
    Core::VariableMap map;
    for (const char* name : {"Alpha", "Angle", "Color", "Mode", "Position", "Size", "Texture", "Zoom"})
        map.add(name, Core::Ref<Core::Variable>(new Core::FloatVariable), name);
    Core::Ref<Core::FloatVariable> angle(new Core::FloatVariable);
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (int i = 0; i < 4; ++i)
        envelope->insertKey(Math::EnvelopeKey::createTCB(static_cast<float>(i * i),
                                                         static_cast<float>(i * 5), 0, 0, 0));
    angle->setEnvelope(envelope);
    angle->setFunction(Core::Ref<Core::Function>(new Math::SinusFunction));
    map.add("Angle", Core::Ref<Core::Variable>(angle), "Angle");
    float t = 0.0f;
    const long before = s_programAllocations.load();
    for (auto _ : state) {
        Core::FloatValue value;
        map.evaluate("Angle", t, &value);
        benchmark::DoNotOptimize(value.value());
        t = nextTime(t);
    }
    reportAllocations(state, before);
}

BENCHMARK(BM_SEL)->DenseRange(0, 4);
BENCHMARK(BM_muparser)->DenseRange(0, 4);
BENCHMARK(BM_VariableMapEvaluate);

}
