#include "PostEffectGLSupport.h"
#include "QuadrantTextures.h"
#include "efx/image/RadialBlurEffects.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using PostTest::Pixel;

constexpr int kSide = 64;

struct Kind {
    const char* name;
    std::function<Core::Ref<EFX::Effect>()> create;
};

void PrintTo(const Kind& c, std::ostream* out)
{
    *out << c.name;
}

const Kind kRadial{"Radial", [] { return Core::Ref<EFX::Effect>(new EFX::RadialBlurEffect); }};
const Kind kSpiral{"Spiral", [] { return Core::Ref<EFX::Effect>(new EFX::SpiralBlurEffect); }};

class ZoomGL : public PostTest::Fixture {
protected:
    // A 64 x 64 destination with nearest filtering, and an effect over it.
    Core::Ref<EFX::Effect> make(const Kind& kind, std::int32_t radius)
    {
        if (m_destination)
            Rend::TextureLibrary::instance()->remove(m_destination);
        m_destination = new Rend::InternalTexture;
        m_destination->setName("zoomed");
        m_destination->setSize(kSide, kSide, 8);
        m_destination->setFilter(0);
        Rend::TextureLibrary::instance()->add(m_destination);
        Core::Ref<EFX::Effect> effect = kind.create();
        PostTest::variable<Core::IntegerVariable>(*effect, "Radius").setValue(radius);
        PostTest::variable<Core::Vector2Variable>(*effect, "Origin").setValue({0.5f, 0.5f});
        PostTest::setString(*effect, "Source", "source");
        PostTest::setString(*effect, "Destination", "zoomed");
        return effect;
    }
    // Texel (x, y) of the destination, row 0 at the bottom of the area.
    Pixel texel(int x, int y) const
    {
        return PostTest::readTexture(*m_destination, kSide, kSide)[static_cast<std::size_t>(y * kSide + x)];
    }
    void save(const std::string& name) const
    {
        PostTest::savePicture(name, PostTest::readTexture(*m_destination, kSide, kSide), kSide, kSide);
    }
    Core::Ref<Rend::InternalTexture> m_destination;
};

class ZoomKinds : public ZoomGL, public ::testing::WithParamInterface<Kind> {};

// White opaque source over a clear frame: pass 1 is opaque, each later one
// draws at half alpha over the last, so the alpha channel counts the
// passes: 1, 0.75, 0.61, 0.52 after P = 1, 2, 4, 8.
TEST_P(ZoomKinds, AlphaHalvesAfterTheFirstPass)
{
    addSolid("source", {255, 255, 255, 255});
    const struct {
        std::int32_t radius;
        int alpha;
    } cases[] = {{1, 255}, {2, 191}, {3, 191}, {4, 155}, {8, 132}, {15, 132}};
    for (const auto& c : cases) {
        auto effect = make(GetParam(), c.radius);
        clearTo(0.0f, 0.0f, 0.0f, 0.0f);
        effect->draw(renderer(), 0.0f);
        EXPECT_NEAR(texel(32, 32)[3], c.alpha, 3) << "radius " << c.radius;
        EXPECT_EQ(texel(32, 32)[0], 255) << "radius " << c.radius;
    }
}

// The blend function and unit 0's environment stay as the passes set them;
// the enables come back.
TEST_P(ZoomKinds, LeavesTheBlendFunctionAndModulate)
{
    addSolid("source", {255, 255, 255, 255});
    auto effect = make(GetParam(), 8);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_LIGHTING);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    glDisable(GL_LIGHTING);
}

// Radius 1 is one pass at s = 1: the quad's centre moves by
// 2 (Origin - Center) pixels for the radial blur, the opposite way for the
// spiral. The source's left half is black, its right half white.
TEST_P(ZoomKinds, ShiftsTheCentreByWholePixels)
{
    addTexture("source", kSide, kSide, PostTest::makePixels(kSide, kSide, [](int x, int) {
                   const std::uint8_t v = x < kSide / 2 ? 0 : 255;
                   return Pixel{v, v, v, 255};
               }));
    auto effect = make(GetParam(), 1);
    PostTest::variable<Core::Vector2Variable>(*effect, "Center").setValue({0.5f, 0.5f});
    PostTest::variable<Core::Vector2Variable>(*effect, "Origin").setValue({2.5f, 0.5f});
    effect->draw(renderer(), 0.0f);
    const int edge = GetParam().name == std::string("Radial") ? 36 : 28;
    EXPECT_EQ(texel(edge - 1, 32)[0], 0);
    EXPECT_EQ(texel(edge, 32)[0], 255);
}

INSTANTIATE_TEST_SUITE_P(Blurs, ZoomKinds, ::testing::Values(kRadial, kSpiral), TestSupport::CaseName());

struct OrientationCase {
    Kind blur;
    PostTest::QuadrantSource source;
    std::int32_t radius;
};

void PrintTo(const OrientationCase& c, std::ostream* out)
{
    *out << c.blur.name << " blur of the " << c.source.name << " texture, radius " << c.radius;
}

std::vector<OrientationCase> orientationCases()
{
    std::vector<OrientationCase> cases;
    for (const Kind& blur : {kRadial, kSpiral})
        for (const PostTest::QuadrantSource& source : PostTest::kAllQuadrantSources)
            for (std::int32_t radius : {1, 2, 8})
                cases.push_back({blur, source, radius});
    return cases;
}

std::string orientationName(const ::testing::TestParamInfo<OrientationCase>& info)
{
    return std::string(info.param.blur.name) + info.param.source.name + "Radius" + std::to_string(info.param.radius);
}

class ZoomOrientation : public ZoomGL, public ::testing::WithParamInterface<OrientationCase> {};

// The first pass shows the source the right way up whatever its kind, and
// every later pass blends the destination over the frame buffer the same
// way up: a pass that turned it over would mix the top and bottom colours.
TEST_P(ZoomOrientation, EveryPassKeepsTheSourceTheRightWayUp)
{
    const OrientationCase& c = GetParam();
    PostTest::addQuadrants(renderer(), c.source, "source", kSide);
    auto effect = make(c.blur, c.radius);
    clearTo(0.0f, 0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    save("Zoom_" + orientationName({c, 0}));
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*m_destination, kSide), kSide,
                                       PostTest::kUprightQuadrants));
}

INSTANTIATE_TEST_SUITE_P(Sources, ZoomOrientation, ::testing::ValuesIn(orientationCases()), orientationName);

struct TurnCase {
    const char* name;
    std::int32_t radius;
    float twist;
    Pixel expected[4];
};

void PrintTo(const TurnCase& c, std::ostream* out)
{
    *out << c.name;
}

// Pass i turns what the passes before it left by Twist x i / P degrees,
// clockwise on the screen, and blends it at half over them.
const TurnCase kTurnCases[] = {
    // One pass turned a quarter: the left column comes to the top.
    {"OneQuarterTurn", 1, 90.0f, {PostTest::kQuadrantBlue, PostTest::kQuadrantRed, PostTest::kQuadrantYellow,
                                  PostTest::kQuadrantGreen}},
    // A half turn, then a whole one over it: no mix.
    {"HalfThenWholeTurn", 2, 360.0f, {PostTest::kQuadrantYellow, PostTest::kQuadrantBlue, PostTest::kQuadrantGreen,
                                      PostTest::kQuadrantRed}},
    // A quarter turn, then that turned a half over it: opposite quadrants mix.
    {"QuarterThenHalfTurn", 2, 180.0f, {{0, 128, 128, 255}, {255, 128, 0, 255}, {255, 128, 0, 255},
                                        {0, 128, 128, 255}}},
};

class ZoomTurns : public ZoomGL, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(ZoomTurns, SpiralTurnsByTwistTimesIOverP)
{
    const TurnCase& c = GetParam();
    PostTest::addQuadrants(renderer(), PostTest::kRenderTargetQuadrants, "source", kSide);
    auto spiral = make(kSpiral, c.radius);
    PostTest::variable<Core::FloatVariable>(*spiral, "Twist").setValue(c.twist);
    clearTo(0.0f, 0.0f, 0.0f, 0.0f);
    spiral->draw(renderer(), 0.0f);
    save(std::string("Spiral_") + c.name);
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*m_destination, kSide), kSide, c.expected, 3));
}

INSTANTIATE_TEST_SUITE_P(Twists, ZoomTurns, ::testing::ValuesIn(kTurnCases), TestSupport::CaseName());

}
