/*
 * Draws the blur and glow effects into a 64 by 64 texture through probe programs, then reads that
 * texture back and compares texel values. Each test adds a "source" texture, calls make to
 * register the "blurred" destination and name both on the effect, and then draws. The values show
 * how many passes ran and which uniforms each got, and bounds show where the picture lands. Other
 * tests compare the GL state around the draw.
 */
#include "PostEffectGLSupport.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/ScreenPass.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using PostTest::Pixel;
using PostTest::pixelNear;

constexpr int kSide = 64;

class GLSLBlurGL : public PostTest::Fixture {
protected:
    template <class T>
    Core::Ref<T> make(const char* program, std::int32_t iterations)
    {
        // The program name decides whether the effect finds the probe: MissingProgramDrawsNothing
        // passes names that leave both effects without one.
        PostTest::addProbe(renderer(), program, "blur.glsl");
        // Each call replaces m_destination, so the checks read the texture of the latest make.
        m_destination = new Rend::InternalTexture;
        m_destination->setName("blurred");
        m_destination->setSize(kSide, kSide, 8);
        m_destination->setFilter(0);
        Rend::TextureLibrary::instance()->add(m_destination);
        Core::Ref<T> effect(new T);
        PostTest::variable<Core::IntegerVariable>(*effect, "Iterations").setValue(iterations);
        PostTest::setString(*effect, "Source", "source");
        PostTest::setString(*effect, "Destination", "blurred");
        return effect;
    }
    std::vector<Pixel> contents() const { return PostTest::readTexture(*m_destination, kSide, kSide); }
    // Reads the whole texture back for one texel, so loops should take contents() once. Rows
    // follow one another: texel(8, 4) is index 4 * 64 + 8 = 264.
    Pixel texel(int x, int y) const { return contents()[static_cast<std::size_t>(y * kSide + x)]; }
    Core::Ref<Rend::InternalTexture> m_destination;
};

// Factor 0.5 on white: each pass halves, so Iterations 1 gives 0.25 and 3
// gives 0.5^6; only the first pass reads the source.
TEST_F(GLSLBlurGL, IterationsRunPairsOfPasses)
{
    // White is 255: one iteration gives 255 / 4, about 64, and three give 255 / 64, about 4.
    for (const auto& [iterations, value] : {std::pair{1, 64}, {3, 4}, {0, 0}}) {
        // Every round registers "source" and "blurred" again, so the textures of the round before
        // have to go first.
        Rend::TextureLibrary::destroy();
        auto source = addSolid("source", {255, 255, 255, 255});
        auto effect = make<EFX::BlurEffect>("blur.glsl", iterations);
        PostTest::variable<Core::FloatVariable>(*effect, "Factor").setValue(0.5f);
        clearTo(0.0f, 0.0f, 0.0f);
        // Gives the destination a known black, which zero iterations must leave as it is.
        m_destination->copyFramebuffer(0, 0, kSide, kSide);
        effect->draw(renderer(), 0.0f);
        EXPECT_NEAR(texel(32, 32)[0], value, 1) << "iterations " << iterations;
        EXPECT_EQ(source->getBindCount(), iterations > 0 ? 1 : 0) << "iterations " << iterations;
    }
}

// A stored count of 2^31 - 1 runs at most 64 iterations a frame.
TEST_F(GLSLBlurGL, IterationsAreCappedPerFrame)
{
    addSolid("source", {255, 255, 255, 255});
    auto effect = make<EFX::BlurEffect>("blur.glsl", 2147483647);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(texel(32, 32)[0], 255);
}

// The first horizontal pass gets "factor" Multiply and "color" Color, every
// later pass Factor and black: grey 0.25 x 2 + (1, 0.5, 0), then halved.
TEST_F(GLSLBlurGL, GlowColourAndMultiplierOnlyInTheFirstPass)
{
    // Grey 64 doubled is 128. Adding the colour takes red and green past 1, where they clamp, and
    // leaves blue at 128. The vertical pass halves that to 128, 128, 64, and a second iteration
    // halves twice more to 32, 32, 16.
    for (const auto& [iterations, expected] :
         {std::pair{1, Pixel{128, 128, 64, 255}}, {2, Pixel{32, 32, 16, 255}}}) {
        Rend::TextureLibrary::destroy();
        addSolid("source", {64, 64, 64, 255});
        auto effect = make<EFX::GlowEffect>("glow.glsl", iterations);
        PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 0.5f, 0.0f, 1.0f});
        PostTest::variable<Core::FloatVariable>(*effect, "Multiply").setValue(2.0f);
        PostTest::variable<Core::FloatVariable>(*effect, "Factor").setValue(0.5f);
        effect->draw(renderer(), 0.0f);
        EXPECT_TRUE(pixelNear(texel(32, 32), expected, 2)) << "iterations " << iterations;
        auto program = EFX::findGLSLProgram(renderer(), "glow.glsl");
        // The uniforms are read after the draw and so show the last pass. Even one iteration ends
        // with a vertical pass, which has Factor, black and a step of 1/64 in t.
        EXPECT_EQ(PostTest::uniform(*program, "factor", 1), std::vector<float>{0.5f});
        EXPECT_EQ(PostTest::uniform(*program, "color", 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(PostTest::uniform(*program, "scale", 2), (std::vector<float>{0.0f, 1.0f / kSide}));
    }
}

// The probe samples four steps of "scale" away. Source rows 0 to 31 red,
// 32 to 63 green, with a white square at texels 24 to 39: the horizontal
// pass moves it four texels left, the vertical pass four texels towards
// the destination's first row, and the destination holds the picture the
// other way up in its rows (right way up through its t-flip).
TEST_F(GLSLBlurGL, ScaleDirectionAndOrientation)
{
    addTexture("source", kSide, kSide, PostTest::makePixels(kSide, kSide, [](int x, int y) {
                   if (x >= 24 && x < 40 && y >= 24 && y < 40)
                       return Pixel{255, 255, 255, 255};
                   return y < kSide / 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
               }));
    auto effect = make<EFX::BlurEffect>("blur.glsl", 1);
    effect->draw(renderer(), 0.0f);
    const auto texels = contents();
    // The bounds start inverted, so a picture without any white fails all four checks. Blue marks
    // the square, as red and green texels have none.
    int left = kSide, right = -1, bottom = kSide, top = -1;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (texels[static_cast<std::size_t>(y * kSide + x)][2] == 255) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    // Turning the rows over maps 24 to 39 onto itself (63 - 39 = 24), so the square shows only the
    // shift by four; the red and green halves show the flip.
    EXPECT_EQ(left, 20);
    EXPECT_EQ(right, 35);
    EXPECT_EQ(bottom, 20);
    EXPECT_EQ(top, 35);
    EXPECT_TRUE(pixelNear(texel(8, 60), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(texel(8, 4), {0, 255, 0, 255}));
}

TEST_F(GLSLBlurGL, BlurRestoresEveryEnable)
{
    addSolid("source", {255, 255, 255, 255});
    auto effect = make<EFX::BlurEffect>("blur.glsl", 2);
    // Lighting on and depth test off are the reverse of what the glow leaves behind, so resetting
    // to defaults instead of restoring would change the snapshot.
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    const std::string before = PostTest::snapshot(renderer(), PostTest::GLNames::kSkip);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer(), PostTest::GLNames::kSkip), before);
    glDisable(GL_LIGHTING);
}

// The glow saves nothing and ends with the renderer's defaults.
TEST_F(GLSLBlurGL, GlowLeavesTheDefaultEnables)
{
    addSolid("source", {255, 255, 255, 255});
    auto effect = make<EFX::GlowEffect>("glow.glsl", 1);
    // Each state starts opposite to the value checked below, so a draw that left one alone would
    // fail.
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    effect->draw(renderer(), 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_FALSE(renderer().isProgramInUse());
}

TEST_F(GLSLBlurGL, MissingProgramDrawsNothing)
{
    addSolid("source", {255, 255, 255, 255});
    auto blur = make<EFX::BlurEffect>("other.glsl", 1);
    auto glow = make<EFX::GlowEffect>("another.glsl", 1);
    clearTo(0.0f, 0.0f, 1.0f);
    m_destination->copyFramebuffer(0, 0, kSide, kSide);
    // Taken after the clear and the copy, so that only the two draws lie between the snapshots.
    const std::string before = PostTest::snapshot(renderer());
    blur->draw(renderer(), 0.0f);
    glow->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(texel(32, 32), {0, 0, 255, 255}));
}

}
