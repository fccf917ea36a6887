// The renderer's state handling against hand-written GL making the same
// calls, in a hidden window under Xvfb. CPU time is the benchmark thread's
// (not llvmpipe's rasteriser threads); glFinish ends each frame on both sides.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/RendererBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
//   Groups: a frame of 1,000 primitive groups of 12 small triangles, each
//   with a shader of blend, material, z-buffer and texture states, applied,
//   drawn and restored.
//   EmptyFrame: beginFrame and endFrame with a present that does nothing.

#include "BenchWindow.h"
#include "RawPasses.h"
#include "TestRenderer.h"
#include "rend/PrimitiveGroup.h"
#include "rend/Renderer.h"
#include "rend/Shader.h"
#include "rend/State.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kGroups = 1000;
constexpr int kTriangles = 12;

// One hidden window and context for the whole run.
void ensureContext()
{
    BenchWindow::ensureContext(kSize, kSize, BenchWindow::kDepthStencil);
}

// The vertices of all groups: small triangles spread over the view.
struct Scene {
    std::vector<float> positions;
    std::vector<Rend::PrimitiveGroup> groups;
    Core::Ref<Rend::Texture> texture;
    std::vector<Core::Ref<Rend::Shader>> shaders;
};

Scene makeScene()
{
    Scene scene;
    scene.texture = new GLTest::SolidTexture("bench", {255, 255, 255, 255});
    for (int g = 0; g < kGroups; ++g) {
        Core::Ref<Rend::Shader> shader(new Rend::Shader("s" + std::to_string(g)));
        auto* blend = new Rend::BlendState;
        blend->setEnabled(true);
        auto* material = new Rend::MaterialState;
        material->setDiffuse({1, 1, 1, 0.5f});
        auto* texture = new Rend::TextureState;
        texture->setEnabled(true);
        texture->setTexture(scene.texture);
        shader->addState(Core::Ref<Rend::State>(blend));
        shader->addState(Core::Ref<Rend::State>(material));
        shader->addState(Core::Ref<Rend::State>(new Rend::ZBufferState));
        shader->addState(Core::Ref<Rend::State>(texture));
        scene.shaders.push_back(shader);
        Rend::PrimitiveGroup group(kTriangles * 3);
        for (int t = 0; t < kTriangles; ++t) {
            const std::uint32_t base = static_cast<std::uint32_t>(scene.positions.size() / 3);
            const float x = -1.0f + 2.0f * static_cast<float>((g * kTriangles + t) % 97) / 97.0f;
            const float y = -1.0f + 2.0f * static_cast<float>((g * kTriangles + t) / 97 % 97) / 97.0f;
            const float corners[] = {x, y, 0, x + 0.02f, y, 0, x, y + 0.02f, 0};
            scene.positions.insert(scene.positions.end(), std::begin(corners), std::end(corners));
            for (std::uint32_t i = 0; i < 3; ++i)
                group.addIndex(base + i);
        }
        group.setShader(shader);
        scene.groups.push_back(std::move(group));
    }
    return scene;
}

void bindArrays(const Scene& scene)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glVertexPointer(3, GL_FLOAT, 0, scene.positions.data());
    glEnableClientState(GL_VERTEX_ARRAY);
}

void Groups(benchmark::State& state)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    renderer.beginFrame();
    const Scene scene = makeScene();
    bindArrays(scene);
    for (auto _ : state) {
        for (const Rend::PrimitiveGroup& group : scene.groups)
            group.draw(renderer);
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The calls the renderer makes for one group, written out.
void GroupsByHand(benchmark::State& state)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    renderer.beginFrame();
    const Scene scene = makeScene();
    bindArrays(scene);
    scene.texture->create();
    const GLuint texture = scene.texture->getGLName();
    const bool minmax = GLEW_EXT_blend_minmax;
    for (auto _ : state) {
        for (const Rend::PrimitiveGroup& group : scene.groups) {
            glEnable(GL_BLEND);
            if (minmax)
                glBlendEquationEXT(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
            glColor4f(1, 1, 1, 0.5f);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glActiveTextureARB(GL_TEXTURE0_ARB);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glDisable(GL_TEXTURE_GEN_Q);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glDrawRangeElementsEXT(GL_TRIANGLES, group.getMinIndex(), group.getMaxIndex(),
                                   static_cast<GLsizei>(group.getCount()), GL_UNSIGNED_INT, group.getIndices());
            if (minmax)
                glBlendEquationEXT(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_BLEND);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
            glColor4f(0.8f, 0.8f, 0.8f, 1);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glActiveTextureARB(GL_TEXTURE0_ARB);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void EmptyFrame(benchmark::State& state)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    for (auto _ : state) {
        renderer.beginFrame();
        renderer.endFrame();
        glFinish();
    }
}

// beginFrame and endFrame written out: viewport and scissor, the ten default
// states, unit 0 selected.
void EmptyFrameByHand(benchmark::State& state)
{
    ensureContext();
    const bool minmax = GLEW_EXT_blend_minmax;
    for (auto _ : state) {
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kSize, kSize);
        RawPasses::resetStates(minmax);
        glFinish();
    }
}

BENCHMARK(Groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(GroupsByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrameByHand)->Unit(benchmark::kMicrosecond);

}
