// Geometry effects against plain code doing the same work.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/GeometryEffectsBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
//   TunnelAnimate: TunnelEffect::animate at Rows = Cols = 256 (65,536
//   vertices), its variables read at t, against PlainTunnel, a loop
//   computing the same formulas into a flat array of 48-byte vertices.
//   BitmapExplosionDraw: BitmapExplosionEffect::draw of an ordinary 256 x 256
//   picture (65,536 sprites, the "sprites" counter shows what was built;
//   an effect that builds none is an error, not an empty draw) at Explode 0.5 in a hidden 256 x 256 window, against
//   PlainSprites, a bare glBegin/glEnd loop issuing the same colours,
//   texture coordinates and vertices from a flat array under the same
//   state. CPU time is the benchmark thread's (not llvmpipe's rasteriser
//   threads); glFinish ends each frame on both sides.

#include "BenchWindow.h"
#include "TestRenderer.h"
#include "params/Variable.h"
#include "efx/geometry/BitmapExplosionEffect.h"
#include "efx/geometry/TunnelEffect.h"
#include "img/Image.h"
#include "rend/Texture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kTunnelSide = 256;

// Found by name; nothing binds it, so no GL is needed.
class NamedTexture : public Rend::Texture {
public:
    bool matchesName(const std::string& name) const override { return name == "bench"; }
    void bind() override {}
    void unbind() override {}
    void create() override {}
    void destroy() override {}
    std::string getName() const override { return "bench"; }
};

void ensureTexture()
{
    static const bool s_added = [] {
        Rend::TextureLibrary::instance()->add(Core::Ref<Rend::Texture>(new NamedTexture));
        return true;
    }();
    (void)s_added;
}

// The tunnel's default variables at every t.
struct TunnelParams {
    float p1 = 0.1f, p2 = 0.4f, p3 = 0.5f, p4 = 0.6f, p5 = 0.0f, p6 = 0.0f;
    float fx = 4.0f, fy = 27.0f, la = 0.5f, ls = 60.0f, cs = 35.0f, cf = 11.0f, ca = 0.5f;
};

// Position x and y, normal, texture coordinate; 12 floats a vertex, as the
// effect's 48-byte vertex, at index ring * cols + column.
void plainTunnel(std::vector<float>& out, std::int32_t rows, std::int32_t cols, float t,
                 const TunnelParams& q)
{
    constexpr float kTwoPi = 6.2831855f;
    const float phi = t * q.ls;
    const float a1 = q.fx * q.la;
    const float a2 = q.fy * q.la;
    const float ringTurn = 12.566371f / static_cast<float>(rows);
    const float tc = std::cos(t * 0.125f);
    const float tau0 = kTwoPi * (tc * tc);
    for (std::int32_t i = 0; i < cols; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(cols);
        const float theta = kTwoPi * (q.p3 + u);
        const float su = std::sin(theta);
        const float wu = std::sin(kTwoPi * u * q.fx);
        const float sinU = std::sin(wu + phi + q.p1);
        const float cosU = std::cos(wu + phi + q.p1);
        float tau = tau0;
        for (std::int32_t j = 0; j < rows; ++j) {
            const float v = static_cast<float>(j) / static_cast<float>(rows);
            const float w = q.p4 + v;
            const float h = std::sqrt(su * su + w * w);
            const float psi = h * q.cf + t * q.cs;
            const float cr = std::cos(theta + tau);
            const float sr = std::sin(theta + tau);
            const float waveV = v * q.fy + phi + q.p2;
            const float rho = q.ca * std::sin(psi) + q.la * (sinU + std::sin(waveV));
            const float kappa = q.cf * q.ca / h;
            const float nx = -0.2f * (kappa * su * std::cos(psi) + a1 * cosU);
            const float ny = -0.2f * (kappa * w * std::cos(psi) + a2 * std::cos(waveV));
            const float f = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
            float* vertex = &out[(static_cast<std::size_t>(j) * static_cast<std::size_t>(cols) +
                                  static_cast<std::size_t>(i)) * 12];
            vertex[0] = (10.0f - 2.0f * rho) * cr;
            vertex[1] = (10.0f - 2.0f * rho) * sr;
            vertex[3] = nx * f * cr + ny * f * sr;
            vertex[4] = -nx * f * sr + ny * f * cr;
            vertex[5] = f;
            vertex[6] = u + q.p5;
            vertex[7] = v + 0.5f + q.p6;
            tau += ringTurn;
        }
    }
}

void TunnelAnimate(benchmark::State& state)
{
    ensureTexture();
    Core::Ref<EFX::TunnelEffect> effect(new EFX::TunnelEffect);
    dynamic_cast<Core::IntegerVariable&>(*effect->find("Rows")).setValue(kTunnelSide);
    dynamic_cast<Core::IntegerVariable&>(*effect->find("Cols")).setValue(kTunnelSide);
    dynamic_cast<Core::StringVariable&>(*effect->find("Texture")).setValue("bench");
    if (effect->getVertices().size() != std::size_t(kTunnelSide) * kTunnelSide)
        state.SkipWithError("no tunnel built");
    float t = 0.0f;
    for (auto _ : state) {
        effect->animate(t);
        benchmark::DoNotOptimize(effect->getVertices().data());
        benchmark::ClobberMemory();
        t += 0.016f;
    }
    state.SetItemsProcessed(state.iterations() * kTunnelSide * kTunnelSide);
}
BENCHMARK(TunnelAnimate)->Unit(benchmark::kMicrosecond);

void PlainTunnel(benchmark::State& state)
{
    std::vector<float> vertices(std::size_t(kTunnelSide) * kTunnelSide * 12);
    const TunnelParams params;
    float t = 0.0f;
    for (auto _ : state) {
        plainTunnel(vertices, kTunnelSide, kTunnelSide, t, params);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        t += 0.016f;
    }
    state.SetItemsProcessed(state.iterations() * kTunnelSide * kTunnelSide);
}
BENCHMARK(PlainTunnel)->Unit(benchmark::kMicrosecond);

constexpr int kWindowSide = 256;
constexpr std::int32_t kPictureSide = 256;
constexpr float kExplode = 0.5f;

// One hidden window and context for the whole run.
void ensureContext()
{
    if (BenchWindow::ensureContext(kWindowSide, kWindowSide, BenchWindow::kDepth))
        glViewport(0, 0, kWindowSide, kWindowSide);
}

// A 256 x 256 RGBA picture "picture" and a white sprite texture "sprite".
void ensurePictureTextures()
{
    static const bool s_added = [] {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->allocate(kPictureSide, kPictureSide, Img::PixelFormat::RGBA);
        for (std::int32_t y = 0; y < kPictureSide; ++y)
            for (std::int32_t x = 0; x < kPictureSide; ++x)
                image->setPixel(x, y, (static_cast<std::uint32_t>(x) << 24) |
                                          (static_cast<std::uint32_t>(y) << 16) | 0x80FFu);
        image->setName("picture");
        Core::Ref<Rend::TextureImage> picture(new Rend::TextureImage);
        picture->setImage(image);
        Rend::TextureLibrary::instance()->add(picture);
        Rend::TextureLibrary::instance()->add(
            Core::Ref<Rend::Texture>(new GLTest::SolidTexture("sprite", {255, 255, 255, 255})));
        return true;
    }();
    (void)s_added;
}

Core::Ref<EFX::BitmapExplosionEffect> makeExplosion()
{
    ensureContext();
    ensurePictureTextures();
    Core::Ref<EFX::BitmapExplosionEffect> effect(new EFX::BitmapExplosionEffect);
    dynamic_cast<Core::StringVariable&>(*effect->find("Particle")).setValue("sprite");
    dynamic_cast<Core::StringVariable&>(*effect->find("Texture")).setValue("picture");
    dynamic_cast<Core::FloatVariable&>(*effect->find("Explode")).setValue(kExplode);
    return effect;
}

void BitmapExplosionDraw(benchmark::State& state)
{
    const Core::Ref<EFX::BitmapExplosionEffect> effect = makeExplosion();
    const auto sprites = static_cast<std::int64_t>(effect->getParticles().size());
    if (sprites == 0)
        state.SkipWithError("no particles built");
    GLTest::TestRenderer renderer;
    renderer.setSize(kWindowSide, kWindowSide);
    for (auto _ : state) {
        effect->draw(renderer, 0.0f);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * sprites);
    state.counters["sprites"] = static_cast<double>(sprites);
}
BENCHMARK(BitmapExplosionDraw)->Unit(benchmark::kMillisecond);

// Per sprite: a colour, then four texture coordinates and corners.
struct PlainSprite {
    float colour[4];
    float corners[4][3];
};

void PlainSprites(benchmark::State& state)
{
    const Core::Ref<EFX::BitmapExplosionEffect> effect = makeExplosion();
    GLTest::TestRenderer renderer;
    renderer.setSize(kWindowSide, kWindowSide);
    // The vertices the effect issues: one draw leaves every sprite's place.
    effect->draw(renderer, 0.0f);
    std::vector<PlainSprite> sprites;
    for (const auto& particle : effect->getParticles()) {
        PlainSprite sprite{};
        for (int k = 0; k < 4; ++k)
            sprite.colour[k] = particle.color[k];
        const float corner[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
        for (int c = 0; c < 4; ++c) {
            sprite.corners[c][0] = particle.current.x + corner[c][0] * particle.size;
            sprite.corners[c][1] = particle.current.y + corner[c][1] * particle.size;
            sprite.corners[c][2] = particle.current.z;
        }
        sprites.push_back(sprite);
    }
    const Core::Ref<Rend::Texture> sprite = Rend::TextureLibrary::instance()->find("sprite");
    static const GLfloat kTexCoords[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (auto _ : state) {
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, 1.0, 1.0, 0.0, 1.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0.5f, 0.5f, 0.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        renderer.bindTexture(0, sprite);
        glBegin(GL_QUADS);
        for (const PlainSprite& s : sprites) {
            glColor4fv(s.colour);
            for (int c = 0; c < 4; ++c) {
                glTexCoord2fv(kTexCoords[c]);
                glVertex3fv(s.corners[c]);
            }
        }
        glEnd();
        renderer.unbindTexture(0, nullptr);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glDepthMask(GL_TRUE);
        glPopAttrib();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sprites.size()));
}
BENCHMARK(PlainSprites)->Unit(benchmark::kMillisecond);

}
