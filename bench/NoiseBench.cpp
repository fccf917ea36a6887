// noise3 evaluations per second, side by side with stb_perlin_noise3.
//   build/release/bench/NoiseBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true   (one command line)
#include "math/Perlin.h"

#include <benchmark/benchmark.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include <vector>

namespace {

// Times two 3D noise functions over one shared table of 4096 pseudo-random points. points() fills
// the table on its first call, which both benchmarks make before their loops; each iteration then
// evaluates a single point.
struct Point {
    float x, y, z;
};

const std::vector<Point>& points()
{
    static const std::vector<Point> s_points = [] {
        std::vector<Point> out(4096);
        std::uint32_t seed = 7;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low eight bits leaves 24, which a float holds exactly, so coordinates
            // run from 0 to just under 256.
            return static_cast<float>(seed >> 8) / 65536.0f;
        };
        for (Point& p : out)
            p = {next(), next(), next()};
        return out;
    }();
    return s_points;
}

void tavroNoise3(benchmark::State& state)
{
    Math::Perlin& noise = Math::Perlin::instance();
    noise.init(1);
    const std::vector<Point>& pts = points();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point& p = pts[i];
        benchmark::DoNotOptimize(noise.noise3(p.x, p.y, p.z));
        // The mask wraps the index without a division, which works only while the size is a power
        // of two: 4095 + 1 gives 0.
        i = (i + 1) & (pts.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void stbNoise3(benchmark::State& state)
{
    const std::vector<Point>& pts = points();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point& p = pts[i];
        benchmark::DoNotOptimize(stb_perlin_noise3(p.x, p.y, p.z, 0, 0, 0));
        i = (i + 1) & (pts.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(tavroNoise3);
BENCHMARK(stbNoise3);
