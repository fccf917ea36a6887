// One update of a 64^3 cube grid: the field faded (decay 0 clears it), 8
// balls added and the surface polygonised into the grid's mapped vertex
// buffer, against a plain loop over flat float arrays doing the same
// arithmetic and the same table-driven polygonising into a std::vector;
// the grid should take at most 1.3 times as long.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/MetaballBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
#include "rend/Shader.h"
#include "sg/nodes/CubeGrid.h"

#include "BenchWindow.h"
#include "TestRenderer.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Runs one metaball update through two implementations, SG::CubeGrid and the plain FlatGrid. Both
// take the same eight balls from ballCentre and extract the surface last, because it is read from
// the finished field. Grid first runs each side once and throws if the vertex counts differ, so a
// mismatch shows up before its timed loop. The CubeGrid needs a GL context and one render before
// it can be updated, which gridSetup() provides.
constexpr int kCells = 64;
constexpr float kSize = 2.0f;
constexpr int kBalls = 8;
constexpr float kStrength = 1.5f;
constexpr float kRadius = 0.4f;

Math::Vector3 ballCentre(int i)
{
    // 0.785 is about a quarter of pi, so eight steps go once round. The amplitudes keep each
    // coordinate within 0.5, so with kRadius 0.4 a ball reaches 0.9 at most, inside the grid's
    // half size of 1.
    const float a = static_cast<float>(i) * 0.785f;
    return Math::Vector3(0.5f * std::cos(a), 0.4f * std::sin(1.3f * a), 0.3f * std::sin(a + 0.4f));
}

void ensureContext()
{
    BenchWindow::ensureContext(64, 64);
}

struct GridSetup {
    std::unique_ptr<GLTest::TestRenderer> renderer;
    Core::Ref<SG::CubeGrid> grid;
};

void updateGrid(SG::CubeGrid& grid)
{
    grid.preUpdate(0);
    for (int b = 0; b < kBalls; ++b)
        grid.addBall(ballCentre(b), kStrength, kRadius);
    grid.polygonize();
}

GridSetup& gridSetup()
{
    static GridSetup setup = [] {
        ensureContext();
        GridSetup s;
        s.renderer.reset(new GLTest::TestRenderer);
        s.grid = Core::Ref<SG::CubeGrid>(new SG::CubeGrid);
        s.grid->setMode(0);
        s.grid->setResolution(kCells);
        s.grid->setSize(kSize);
        s.grid->setShader(Core::Ref<Rend::Shader>(new Rend::Shader("bench")));
        // The first render makes the buffer.
        s.grid->render(*s.renderer);
        if (!s.grid->getBuffer())
            throw std::runtime_error("no vertex buffer");
        return s;
    }();
    return setup;
}

// The same work over flat arrays: values, gradients three floats a point.
class FlatGrid {
public:
    // Members are initialised in declaration order, so m_side is ready for the sizes that follow:
    // 64 cells need 65 points an axis, which makes 274,625 values and three times as many gradient
    // floats.
    FlatGrid()
        : m_side(kCells + 1),
          m_values(std::size_t(m_side) * m_side * m_side),
          m_gradients(m_values.size() * 3),
          m_coordinates(std::size_t(m_side))
    {
        for (int i = 0; i < m_side; ++i)
            m_coordinates[std::size_t(i)] = static_cast<float>(i) * kSize / static_cast<float>(kCells) - kSize * 0.5f;
        m_vertices.reserve(std::size_t(SG::CubeGrid::kSurfaceCapacity) * 6);
    }

    void update()
    {
        const float f = (1.0f - 0.0f) * 0.0f;
        for (float& v : m_values)
            v *= f;
        for (float& g : m_gradients)
            g *= f;
        for (int b = 0; b < kBalls; ++b)
            addBall(ballCentre(b), kStrength, kRadius);
        polygonise(1.0f);
    }

    std::size_t vertexCount() const { return m_vertices.size() / 6; }

private:
    void addBall(const Math::Vector3& c, float s, float r)
    {
        const float half = static_cast<float>(kCells) / 2.0f;
        const float inv = 1.0f / (kSize / static_cast<float>(kCells));
        int from[3], to[3];
        for (int k = 0; k < 3; ++k) {
            // Turns the ball's extent into a half-open range of points. For ball 0, x = 0.5 and r
            // = 0.4 give floor(35.2) = 35 and ceil(60.8) + 1 = 62, so points 35 to 61. Clamping to
            // 0 and 65 comes before the cast to int, and a ball wholly outside ends up with an
            // empty range.
            const float lo = std::floor((c[k] - r) * inv + half);
            const float hi = std::ceil((c[k] + r) * inv + half) + 1.0f;
            from[k] = static_cast<int>(std::max(lo, 0.0f));
            to[k] = static_cast<int>(std::min(hi, static_cast<float>(kCells + 1)));
        }
        const float third = r / 3.0f, r2 = r * r;
        for (int x = from[0]; x < to[0]; ++x)
            for (int y = from[1]; y < to[1]; ++y)
                for (int z = from[2]; z < to[2]; ++z) {
                    const float ux = m_coordinates[std::size_t(x)] - c.x;
                    const float uy = m_coordinates[std::size_t(y)] - c.y;
                    const float uz = m_coordinates[std::size_t(z)] - c.z;
                    const float d2 = ux * ux + uy * uy + uz * uz;
                    const float d = std::sqrt(d2);
                    float add;
                    // The two pieces of the falloff meet at d = r / 3, where both give two thirds
                    // of s, and the second reaches 0 at d = r. With s = 1.5 the meeting value is
                    // 1, the iso level update() passes, so a lone ball's surface has a radius of
                    // about 0.133.
                    if (d < third) {
                        add = s * (1.0f - 3.0f * d2 / r2);
                    } else if (d < r) {
                        const float w = 1.0f - d / r;
                        add = 1.5f * s * w * w;
                    } else {
                        continue;
                    }
                    // x is the slowest index and z the fastest; the corner offsets in polygonise
                    // rely on this layout.
                    const std::size_t i = (std::size_t(x) * m_side + std::size_t(y)) * m_side + std::size_t(z);
                    m_values[i] += add;
                    // The added gradient points away from the centre with length r / d. At the
                    // centre itself there is no direction and the division would be by zero, so
                    // only the value is added.
                    if (d2 > 0.0f) {
                        const float g = r / d2;
                        m_gradients[3 * i] += ux * g;
                        m_gradients[3 * i + 1] += uy * g;
                        m_gradients[3 * i + 2] += uz * g;
                    }
                }
    }

    void polygonise(float iso)
    {
        // Steps of corner k along the axes. The offsets array below holds the same steps as
        // distances in m_values, so the two must change together: corner 2 is (0, 1, 1), hence
        // side + 1 = 66.
        static constexpr int kDx[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        static constexpr int kDy[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        static constexpr int kDz[8] = {0, 1, 1, 0, 0, 1, 1, 0};
        const SG::CubeCaseTables& tables = SG::cubeCaseTables();
        const std::size_t side = std::size_t(m_side), plane = side * side;
        const std::size_t offsets[8] = {0, 1, side + 1, side, plane, plane + 1, plane + side + 1, plane + side};
        m_vertices.clear();
        for (int x = 0; x < kCells; ++x)
            for (int y = 0; y < kCells; ++y)
                for (int z = 0; z < kCells; ++z) {
                    const std::size_t base = (std::size_t(x) * side + std::size_t(y)) * side + std::size_t(z);
                    std::size_t corner[8];
                    float v[8];
                    int cube = 0;
                    for (int k = 0; k < 8; ++k) {
                        corner[k] = base + offsets[k];
                        v[k] = m_values[corner[k]];
                        // Bit k is set when corner k lies below the iso level; a value equal to it
                        // counts as inside. Corner 0 alone below gives 1, all eight below give
                        // 255.
                        if (iso > v[k])
                            cube |= 1 << k;
                    }
                    const unsigned edges = tables.edges[std::size_t(cube)];
                    if (!edges)
                        continue;
                    float vertex[12][6];
                    for (int e = 0; e < 12; ++e) {
                        if (!(edges & (1u << e)))
                            continue;
                        const int a = SG::CubeCaseTables::kEdgeCorners[e][0];
                        const int b = SG::CubeCaseTables::kEdgeCorners[e][1];
                        // A crossed edge has one end below the iso level and the other not, which
                        // keeps the divisor from being zero. Values 0.8 and 1.6 at level 1 give mu
                        // = 0.25.
                        const float mu = (iso - v[a]) / (v[b] - v[a]);
                        const float pa[3] = {m_coordinates[std::size_t(x + kDx[a])],
                                             m_coordinates[std::size_t(y + kDy[a])],
                                             m_coordinates[std::size_t(z + kDz[a])]};
                        const float pb[3] = {m_coordinates[std::size_t(x + kDx[b])],
                                             m_coordinates[std::size_t(y + kDy[b])],
                                             m_coordinates[std::size_t(z + kDz[b])]};
                        for (int k = 0; k < 3; ++k) {
                            vertex[e][k] = pa[k] + (pb[k] - pa[k]) * mu;
                            const float ga = m_gradients[3 * corner[a] + std::size_t(k)];
                            const float gb = m_gradients[3 * corner[b] + std::size_t(k)];
                            vertex[e][3 + k] = ga + (gb - ga) * mu;
                        }
                    }
                    const auto& row = tables.triangles[std::size_t(cube)];
                    // A row lists edge numbers in threes up to a negative entry. Taking t, t + 2,
                    // t + 1 reverses the winding of the listed triangle, and vertices are repeated
                    // rather than shared between triangles.
                    for (std::size_t t = 0; row[t] >= 0; t += 3)
                        for (std::size_t corner3 : {t, t + 2, t + 1})
                            m_vertices.insert(m_vertices.end(), vertex[row[corner3]], vertex[row[corner3]] + 6);
                }
    }

    int m_side;
    std::vector<float> m_values;
    std::vector<float> m_gradients;
    std::vector<float> m_coordinates;
    std::vector<float> m_vertices;
};

void Grid(benchmark::State& state)
{
    GridSetup& setup = gridSetup();
    FlatGrid flat;
    flat.update();
    updateGrid(*setup.grid);
    // Also rejects a grid count within three of the capacity, since the surface may then have been
    // cut off at the end of the buffer.
    if (std::size_t(setup.grid->getVertexCount()) != flat.vertexCount() || flat.vertexCount() == 0 ||
        setup.grid->getVertexCount() + 3 >= setup.grid->getCapacity())
        throw std::runtime_error("the two sides build different surfaces");
    for (auto _ : state) {
        updateGrid(*setup.grid);
        benchmark::DoNotOptimize(setup.grid->getVertexCount());
    }
    state.counters["vertices"] = static_cast<double>(setup.grid->getVertexCount());
}
BENCHMARK(Grid)->Unit(benchmark::kMillisecond);

void FlatLoop(benchmark::State& state)
{
    FlatGrid flat;
    for (auto _ : state) {
        flat.update();
        benchmark::DoNotOptimize(flat.vertexCount());
    }
    state.counters["vertices"] = static_cast<double>(flat.vertexCount());
}
BENCHMARK(FlatLoop)->Unit(benchmark::kMillisecond);

}
