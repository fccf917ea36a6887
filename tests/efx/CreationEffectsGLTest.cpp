#include "GeometryGLFixture.h"
#include "efx/geometry/CreationEffects.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setString;

// One element over (0, 1), without jitter, in white.
class CreationGL : public GeometryTest::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addSolidTexture("white", 255, 255, 255, 255);
    }

    template <class E>
    Core::Ref<E> make()
    {
        Core::Ref<E> effect(new E);
        effect->setTimeRange(EFX::TimeRange(0.0f, 1.0f));
        setFloat(*effect, "Frequency", 1.0f);
        setFloat(*effect, "Randomness", 0.0f);
        setString(*effect, "Texture", "white");
        return effect;
    }

    // Draws at t and reads the alpha where the element's centre is.
    template <class Element>
    int alphaAt(EFX::Node& effect, const Element& element, float t)
    {
        clear(0.0f, 0.0f, 0.0f, 0.0f);
        effect.render(renderer(), t);
        const float f = (t - element.time) / element.duration;
        const Math::Vector2 centre = element.start + (element.end - element.start) * f;
        return pixel(static_cast<int>(centre.x * 256.0f), static_cast<int>(centre.y * 256.0f))[3];
    }
};

TEST_F(CreationGL, QuadsFadeFromFullAlphaAtSpawnToNoneAtTheEnd)
{
    auto effect = make<EFX::CreationQuadsEffect>();
    ASSERT_EQ(effect->getQuads().size(), 1u);
    const auto& quad = effect->getQuads()[0];
    ASSERT_FLOAT_EQ(quad.duration, 0.4f);
    EXPECT_EQ(alphaAt(*effect, quad, 0.0f), 255);
    EXPECT_NEAR(alphaAt(*effect, quad, 0.2f), 128, 2);
    EXPECT_EQ(alphaAt(*effect, quad, quad.duration), 0);
    // Faded out in the default mode: nothing of its white is added.
    EXPECT_EQ(pixel(static_cast<int>(quad.end.x * 256.0f), static_cast<int>(quad.end.y * 256.0f))[0], 0);
    // Drawn there all the same, as a mode that takes no alpha shows, and
    // gone just after. The mode is set through a re-init, which builds the
    // quads anew.
    GeometryTest::selectItem(*effect, "DrawMode", "lighten");
    ASSERT_EQ(effect->getQuads().size(), 1u);
    const auto& again = effect->getQuads()[0];
    const Math::Vector2 end = again.end;
    alphaAt(*effect, again, again.duration);
    EXPECT_EQ(pixel(static_cast<int>(end.x * 256.0f), static_cast<int>(end.y * 256.0f))[0], 255);
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    effect->render(renderer(), 0.41f);
    EXPECT_EQ(pixel(static_cast<int>(end.x * 256.0f), static_cast<int>(end.y * 256.0f))[0], 0);
}

TEST_F(CreationGL, RaysFadeFromFullAlphaAtSpawnToNoneAtTheEnd)
{
    auto effect = make<EFX::CreationRaysEffect>();
    setFloat(*effect, "LineSize", 8.0f);
    ASSERT_EQ(effect->getRays().size(), 1u);
    const auto& ray = effect->getRays()[0];
    EXPECT_GE(alphaAt(*effect, ray, 0.0f), 250);
    EXPECT_NEAR(alphaAt(*effect, ray, 0.2f), 128, 4);
    EXPECT_EQ(alphaAt(*effect, ray, ray.duration), 0);
    EXPECT_EQ(GLTest::getInteger(GL_LINE_WIDTH), 1);
}

// A ray's two ends take the texture coordinates of its start and its end,
// wherever it is drawn: at t 0 it lies centred on its start, as long as
// from start to end, and the grid's texels run along it from the start's
// to the end's. Points near a texel's edge or off the screen are left out.
TEST_F(CreationGL, ARayShowsTheTextureFromItsStartToItsEnd)
{
    GeometryTest::addGridTexture("grid");
    auto effect = make<EFX::CreationRaysEffect>();
    setString(*effect, "Texture", "grid");
    setFloat(*effect, "LineSize", 8.0f);
    setFloat(*effect, "Size", 0.6f);
    ASSERT_EQ(effect->getRays().size(), 1u);
    const auto& ray = effect->getRays()[0];
    const Math::Vector2 along = ray.end - ray.start;
    const Math::Vector2 first = ray.start - along * 0.5f;
    effect->render(renderer(), 0.0f);
    const auto clearOfEdges = [](float texels) {
        const float inside = texels - std::floor(texels);
        return inside > 0.15f && inside < 0.85f;
    };
    const auto onScreen = [](const Math::Vector2& p) {
        return p.x > 0.02f && p.x < 0.98f && p.y > 0.02f && p.y < 0.98f;
    };
    int compared = 0;
    for (float f = 0.05f; f < 1.0f; f += 0.1f) {
        const Math::Vector2 shown = first + along * f;
        const Math::Vector2 uv = ray.start + along * f;
        const float sx = uv.x * GeometryTest::kGridSide;
        const float sy = uv.y * GeometryTest::kGridSide;
        if (!clearOfEdges(sx) || !clearOfEdges(sy) || !onScreen(shown))
            continue;
        const auto texel = texelOf(pixel(static_cast<int>(shown.x * 256.0f), static_cast<int>(shown.y * 256.0f)));
        EXPECT_EQ(texel.x, static_cast<int>(sx)) << "at " << f;
        EXPECT_EQ(texel.y, static_cast<int>(sy)) << "at " << f;
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

// A frame draws at most 8,192 of the elements alive: with 8,192 alive all
// of them, with one more every 2nd from the first (4,097 of 8,193).
TEST_F(CreationGL, PastTheDrawBudgetEveryOtherElementAliveIsDrawn)
{
    for (const auto& [alive, drawn] : {std::pair{8192, 8192}, {8193, 4097}}) {
        auto quads = make<EFX::CreationQuadsEffect>();
        auto rays = make<EFX::CreationRaysEffect>();
        for (EFX::Node* effect : {static_cast<EFX::Node*>(quads.get()), static_cast<EFX::Node*>(rays.get())}) {
            setFloat(*effect, "Duration", 10.0f);
            setFloat(*effect, "Frequency", static_cast<float>(alive));
        }
        ASSERT_EQ(quads->getQuads().size(), static_cast<std::size_t>(alive));
        ASSERT_EQ(rays->getRays().size(), static_cast<std::size_t>(alive));
        // Every one spawned before the range's end, none yet dead.
        const float t = 0.99999f;
        // Feedback gives each quad as its two triangles.
        EXPECT_EQ(GeometryTest::countPrimitives([&] { quads->render(renderer(), t); }).polygons, 2 * drawn) << alive;
        EXPECT_EQ(GeometryTest::countPrimitives([&] { rays->render(renderer(), t); }).lines, drawn) << alive;
    }
}

// The rays draw once also in a two-pass mode, as stored tracks show them.
TEST_F(CreationGL, RaysDrawOnceInTwoPassModes)
{
    auto effect = make<EFX::CreationRaysEffect>();
    setFloat(*effect, "LineSize", 8.0f);
    GeometryTest::selectItem(*effect, "DrawMode", "exclusion");
    ASSERT_TRUE(EFX::Node::needsSecondPass(effect->getDrawMode()));
    const auto& ray = effect->getRays()[0];
    // Exclusion's first pass leaves 0 over grey; a second pass would add the
    // white source back.
    clear(0.5f, 0.5f, 0.5f, 1.0f);
    effect->render(renderer(), 0.0f);
    const auto p = pixel(static_cast<int>(ray.start.x * 256.0f), static_cast<int>(ray.start.y * 256.0f));
    EXPECT_NEAR(p[0], 0, 2);
}

// A duration that the jitter brings to exactly 0 would make the age 0 / 0.
TEST_F(CreationGL, AnElementOfDurationZeroIsNeverDrawn)
{
    auto effect = make<EFX::CreationQuadsEffect>();
    setFloat(*effect, "Duration", 0.0f);
    // A seed whose duration jitter can cancel the 0.01 exactly, with the
    // quad on screen: feedback counts only what survives clipping.
    bool found = false;
    for (std::uint32_t seed = 1; seed < 1000 && !found; ++seed) {
        Math::setRandomSeed(seed);
        float r[6];
        for (float& v : r)
            v = Math::nextRandom();
        const float jitter = Math::lerp(-0.5f, 0.5f, r[4]);
        if (jitter >= -0.1f)
            continue;
        float q = -0.01f / (jitter * 0.1f);
        for (int step = 0; step < 200 && 0.01f + jitter * q * 0.1f != 0.0f; ++step)
            q = std::nextafter(q, step % 2 ? 100.0f : 0.0f);
        if (0.01f + jitter * q * 0.1f != 0.0f)
            continue;
        Math::setRandomSeed(seed);
        setFloat(*effect, "Randomness", q);
        const auto& quad = effect->getQuads()[0];
        found = quad.duration == 0.0f && quad.start.x > 0.2f && quad.start.x < 0.8f &&
                quad.start.y > 0.2f && quad.start.y < 0.8f && quad.size > 0.05f;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(GeometryTest::countPolygons([&] { effect->render(renderer(), 0.0f); }), 0);

    setFloat(*effect, "Randomness", 0.0f);
    ASSERT_GT(effect->getQuads()[0].duration, 0.0f);
    EXPECT_GT(GeometryTest::countPolygons([&] { effect->render(renderer(), 0.0f); }), 0);
}

}
