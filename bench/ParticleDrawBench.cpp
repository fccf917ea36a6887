// The particle drawing against a plain loop doing the same work, in a hidden
// window under Xvfb: 100,000 live particles drawn as camera-facing quads,
// 400,000 vertices of 48 bytes written into a mapped buffer and drawn with
// one glDrawArrays. The quads are tiny, so the time is the vertex work, not
// llvmpipe's fill; glFinish ends each frame on both sides.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/ParticleDrawBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).

#include "BenchWindow.h"
#include "TestRenderer.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Renderer.h"
#include "sg/NodeDrawing.h"
#include "sg/particles/Particles.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kParticles = 100000;

// One hidden window and context for the whole run.
void ensureContext()
{
    BenchWindow::ensureContext(kSize, kSize, BenchWindow::kDepth);
}

// A view of the unit square from the front: the modelview stays the identity.
void setView()
{
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
}

// Live particles spread over the view, each of its own colour.
std::vector<SG::Particle> makeParticles()
{
    std::vector<SG::Particle> particles(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        SG::Particle& p = particles[static_cast<std::size_t>(i)];
        const float x = -0.9f + 1.8f * static_cast<float>(i % 317) / 317.0f;
        const float y = -0.9f + 1.8f * static_cast<float>(i / 317 % 317) / 317.0f;
        p.position = Math::Vector3(x, y, 0);
        p.previousPosition = p.position;
        p.size = 0.001f;
        p.timeLeft = 1.0f;
        p.colour = Math::Vector4(static_cast<float>(i % 256), 128, 64, 255);
    }
    return particles;
}

void DrawParticles(benchmark::State& state)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    setView();
    SG::Particles particles;
    particles.setDrawFlags(SG::PARTICLES_QUADS);
    particles.getParticles().adopt(makeParticles());
    // The buffer's storage is made and touched before the timing starts, on
    // both sides.
    SG::drawParticles(renderer, particles);
    glFinish();
    for (auto _ : state) {
        SG::drawParticles(renderer, particles);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

struct Vertex {
    float position[3];
    float normal[3];
    float texCoord[2];
    float colour[4];
};
static_assert(sizeof(Vertex) == 48);

constexpr float kTexCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

// The same quads straight into a buffer of our own: the view axes read once,
// four corners per live particle, one draw.
void drawByHand(GLuint buffer, const std::vector<SG::Particle>& particles)
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const Math::Vector3 right(m[0], m[4], m[8]);
    const Math::Vector3 up(m[1], m[5], m[9]);
    const Math::Vector3 normal(m[2], m[6], m[10]);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    auto* out = static_cast<Vertex*>(glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
    std::size_t count = 0;
    for (const SG::Particle& p : particles) {
        if (p.timeLeft <= 0.0f)
            continue;
        const Math::Vector3 r = right * p.size;
        const Math::Vector3 u = up * p.size;
        const Math::Vector3 corners[4] = {p.position + r + u, p.position - r + u, p.position - r - u,
                                          p.position + r - u};
        for (int i = 0; i < 4; ++i) {
            out[count++] = Vertex{{corners[i].x, corners[i].y, corners[i].z},
                                  {normal.x, normal.y, normal.z},
                                  {kTexCoords[i][0], kTexCoords[i][1]},
                                  {p.colour.x, p.colour.y, p.colour.z, p.colour.w}};
        }
    }
    glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    const GLsizei stride = sizeof(Vertex);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(std::size_t(0)));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(std::size_t(12)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(std::size_t(24)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(std::size_t(32)));
    const GLenum arrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY};
    for (GLenum array : arrays)
        glEnableClientState(array);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(count));
    for (GLenum array : arrays)
        glDisableClientState(array);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void DrawParticlesByHand(benchmark::State& state)
{
    ensureContext();
    setView();
    const std::vector<SG::Particle> particles = makeParticles();
    const std::size_t capacity = 4 * particles.size();
    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(capacity * sizeof(Vertex)), nullptr,
                    GL_DYNAMIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    drawByHand(buffer, particles);
    glFinish();
    for (auto _ : state) {
        drawByHand(buffer, particles);
        glFinish();
    }
    glDeleteBuffersARB(1, &buffer);
    state.SetItemsProcessed(state.iterations() * kParticles);
}

}

BENCHMARK(DrawParticles)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawParticlesByHand)->Unit(benchmark::kMillisecond);
