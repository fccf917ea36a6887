// One frame of an effects track against hand-written GL making the same
// calls, in a hidden window under Xvfb. CPU time is the benchmark thread's
// (not llvmpipe's rasteriser threads); glFinish ends each frame on both sides.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/TrackBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
//   ImageTrack: update and render of a track of 10 sequences of 100 image
//   effects, each drawing a textured 16 x 16 quad in "additive" mode.
//   ImageTrackByHand: the GL calls of those 1,000 effects, written out.
//   SparseTrack: update and render of a track of 10 sequences of 999 image
//   effects (10,000 nodes below the track), one effect of each active.

#include "BenchWindow.h"
#include "RawPasses.h"
#include "TestRenderer.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "efx/image/ImageEffect.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kSequences = 10;
constexpr int kEffectsPerSequence = 100;
constexpr int kSparseEffectsPerSequence = 999;
constexpr float kQuadSide = 16.0f;
constexpr std::int32_t kAdditive = 9;
const char* const kTextureName = "bench";

// One hidden window and context for the whole run.
void ensureContext()
{
    if (BenchWindow::ensureContext(kSize, kSize, BenchWindow::kDepthStencil))
        Rend::TextureLibrary::instance()->add(
            Core::Ref<Rend::Texture>(new GLTest::SolidTexture(kTextureName, {255, 255, 255, 128})));
}

// Where effect i of the frame goes: a grid over the virtual screen.
Math::Vector2 positionOf(int i)
{
    return Math::Vector2(8.0f + static_cast<float>(i % 40) * 16.0f, 8.0f + static_cast<float>(i / 40 % 30) * 16.0f);
}

Core::Ref<EFX::ImageEffect> makeEffect(int i, const EFX::TimeRange& range)
{
    Core::Ref<EFX::ImageEffect> effect(new EFX::ImageEffect);
    effect->setTimeRange(range);
    dynamic_cast<Core::Vector2Variable&>(*effect->find("Position")).setValue(positionOf(i));
    dynamic_cast<Core::Vector4Variable&>(*effect->find("Color")).setValue(Math::Vector4(1, 0.5f, 0.25f, 0.5f));
    dynamic_cast<Core::IntegerVariable&>(*effect->find("Width")).setValue(static_cast<std::int32_t>(kQuadSide));
    dynamic_cast<Core::IntegerVariable&>(*effect->find("Height")).setValue(static_cast<std::int32_t>(kQuadSide));
    dynamic_cast<Core::EnumVariable&>(*effect->find("DrawMode")).selectByValue(kAdditive);
    dynamic_cast<Core::StringVariable&>(*effect->find("Texture")).setValue(kTextureName);
    return effect;
}

// Every effect active at t = 1 when sparse is false; otherwise effect j of a
// sequence holds [j, j + 0.5] and only the first holds t = 0.25.
Core::Ref<EFX::Track> makeTrack(int effectsPerSequence, bool sparse)
{
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setTimeRange(EFX::TimeRange(0.0f, 2000.0f));
    int index = 0;
    for (int s = 0; s < kSequences; ++s) {
        Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
        sequence->setTimeRange(EFX::TimeRange(0.0f, 2000.0f));
        for (int j = 0; j < effectsPerSequence; ++j) {
            const float start = sparse ? static_cast<float>(j) : 0.0f;
            sequence->addChild(makeEffect(index++, EFX::TimeRange(start, start + (sparse ? 0.5f : 2.0f))));
        }
        track->addChild(sequence);
    }
    track->initTree();
    return track;
}

void frameState()
{
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void runTrack(benchmark::State& state, int effectsPerSequence, bool sparse, float t)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    const Core::Ref<EFX::Track> track = makeTrack(effectsPerSequence, sparse);
    frameState();
    for (auto _ : state) {
        track->update(t);
        track->render(renderer, t);
        glFinish();
    }
}

void ImageTrack(benchmark::State& state)
{
    runTrack(state, kEffectsPerSequence, false, 1.0f);
}

void SparseTrack(benchmark::State& state)
{
    runTrack(state, kSparseEffectsPerSequence, true, 0.25f);
}

// What each image effect does, with its values known in advance.
void ImageTrackByHand(benchmark::State& state)
{
    ensureContext();
    GLTest::TestRenderer renderer;
    renderer.setSize(kSize, kSize);
    frameState();
    const Core::Ref<Rend::Texture> texture = Rend::TextureLibrary::instance()->find(kTextureName);
    texture->create();
    const GLuint name = texture->getGLName();
    std::vector<Math::Vector2> positions;
    for (int i = 0; i < kSequences * kEffectsPerSequence; ++i)
        positions.push_back(positionOf(i));
    const float half = kQuadSide / 2.0f;
    for (auto _ : state) {
        for (const Math::Vector2& p : positions) {
            RawPasses::beginScreen(0, 640, 480, 0, false, false);
            glTranslatef(p.x, p.y, 0);
            glTranslatef(0, 0, 0);
            glRotatef(0, 0, 0, 1);
            glScalef(1, 1, 1);
            glTranslatef(0, 0, 0);
            glActiveTextureARB(GL_TEXTURE0_ARB);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glDisable(GL_TEXTURE_GEN_Q);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glEnable(GL_BLEND);
            glBlendEquationEXT(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glBegin(GL_QUADS);
            glColor4f(1, 0.5f, 0.25f, 0.5f);
            glTexCoord2f(0, 0);
            glVertex2f(-half, -half);
            glTexCoord2f(0, 1);
            glVertex2f(-half, half);
            glTexCoord2f(1, 1);
            glVertex2f(half, half);
            glTexCoord2f(1, 0);
            glVertex2f(half, -half);
            glEnd();
            glBlendEquationEXT(GL_FUNC_ADD);
            glDisable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ZERO);
            glActiveTextureARB(GL_TEXTURE0_ARB);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
            glDisable(GL_LIGHTING);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
        }
        glFinish();
    }
}

BENCHMARK(ImageTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageTrackByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(SparseTrack)->Unit(benchmark::kMicrosecond);

}
