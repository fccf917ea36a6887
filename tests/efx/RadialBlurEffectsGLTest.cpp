#include "PostEffectGLSupport.h"
#include "efx/image/RadialBlurEffects.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using PostTest::Pixel;
using PostTest::pixelNear;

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

// Source rows 0 to 31 red, 32 to 63 green. The first pass shows the source
// with its last row at the top of the area; the later passes read the
// destination through its t-flip, which the radial blur's plain quad
// undoes and the spiral's flipped quad does not.
TEST_F(ZoomGL, OrientationOfThePasses)
{
    addTexture("source", kSide, kSide, PostTest::makePixels(kSide, kSide, [](int, int y) {
                   return y < kSide / 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
               }));
    auto radial = make(kRadial, 1);
    radial->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(texel(32, 60), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(texel(32, 4), {255, 0, 0, 255}));

    radial = make(kRadial, 2);
    radial->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(texel(32, 60), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(texel(32, 4), {255, 0, 0, 255}));

    auto spiral = make(kSpiral, 2);
    spiral->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(texel(32, 60), {128, 128, 0, 255}, 2));
    EXPECT_TRUE(pixelNear(texel(32, 4), {128, 128, 0, 255}, 2));
}

// Radius 1 with Twist 90 is one pass turned by 90 degrees, clockwise on
// the screen: the source's white right half comes to the bottom. With
// Radius 2 and Twist 180 the passes turn by 90 and 180 degrees; the second
// also mirrors the destination (the t-flip under the flipped quad), which
// lands on the same halves, so no grey mix shows.
TEST_F(ZoomGL, SpiralTurnsByTwistTimesIOverP)
{
    addTexture("source", kSide, kSide, PostTest::makePixels(kSide, kSide, [](int x, int) {
                   const std::uint8_t v = x < kSide / 2 ? 0 : 255;
                   return Pixel{v, v, v, 255};
               }));
    for (const auto& [radius, twist] : {std::pair{1, 90.0f}, {2, 180.0f}}) {
        auto spiral = make(kSpiral, radius);
        PostTest::variable<Core::FloatVariable>(*spiral, "Twist").setValue(twist);
        spiral->draw(renderer(), 0.0f);
        for (int x : {10, 54}) {
            EXPECT_EQ(texel(x, 10)[0], 255) << "radius " << radius << " x " << x;
            EXPECT_EQ(texel(x, 54)[0], 0) << "radius " << radius << " x " << x;
        }
    }
}

}
