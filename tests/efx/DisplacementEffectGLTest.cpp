#include "PostEffectGLSupport.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/ScreenPass.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using PostTest::pixelNear;

class DisplacementGL : public PostTest::Fixture {
protected:
    // Texel x of the 8 x 1 texture has red 32 x x; the map holds "shift"
    // texels in its red byte.
    Core::Ref<EFX::DisplacementEffect> make(std::uint8_t shift)
    {
        PostTest::addProbe(renderer(), "displacement.glsl", "displacement.glsl");
        addTexture("stripes", 8, 1, PostTest::makePixels(8, 1, [](int x, int) {
                       return PostTest::Pixel{std::uint8_t(32 * x), 0, 255, 255};
                   }));
        addSolid("map", {shift, 0, 0, 255});
        Core::Ref<EFX::DisplacementEffect> effect(new EFX::DisplacementEffect);
        PostTest::setString(*effect, "Displacement Map", "map");
        PostTest::setString(*effect, "Texture", "stripes");
        return effect;
    }
    Core::Ref<Rend::GLSLProgram> program() { return EFX::findGLSLProgram(renderer(), "displacement.glsl"); }
};

TEST_F(DisplacementGL, DefaultUniforms)
{
    auto effect = make(0);
    effect->draw(renderer(), 0.0f);
    auto p = program();
    EXPECT_EQ(PostTest::uniform(*p, "TexelSize", 2), (std::vector<float>{1.0f / 640.0f, 1.0f / 480.0f}));
    EXPECT_EQ(PostTest::uniform(*p, "Offset", 2), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(PostTest::uniform(*p, "DisplacementScale", 2), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(PostTest::uniform(*p, "Color", 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
}

// Width 8 makes one texel of TexelSize a texel of the stripes: the map's 1
// and Offset 1, scaled by 2, sample four texels to the right (wrapping).
TEST_F(DisplacementGL, SamplesShiftedByMapAndOffset)
{
    auto effect = make(1);
    PostTest::variable<Core::FloatVariable>(*effect, "Width").setValue(8.0f);
    PostTest::variable<Core::Vector2Variable>(*effect, "Offset").setValue({1.0f, 0.0f});
    PostTest::variable<Core::Vector2Variable>(*effect, "Displacement Scale").setValue({2.0f, 1.0f});
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 1.0f, 0.5f, 1.0f});
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    // Pixel column 16 lies in texel 0 of 32-pixel texels.
    EXPECT_TRUE(pixelNear(at(16, 100), {128, 0, 128, 255}));
    EXPECT_TRUE(pixelNear(at(16 + 5 * 32, 100), {32, 0, 128, 255}));
}

// The quad's units change, not the area: corners of the viewport are drawn.
TEST_F(DisplacementGL, LargerWidthAndHeightStillFillTheViewport)
{
    auto effect = make(0);
    PostTest::variable<Core::FloatVariable>(*effect, "Width").setValue(1024.0f);
    PostTest::variable<Core::FloatVariable>(*effect, "Height").setValue(768.0f);
    clearTo(0.0f, 1.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}})
        EXPECT_EQ(at(x, y)[1], 0) << x << ", " << y;
    EXPECT_EQ(PostTest::uniform(*program(), "TexelSize", 2),
              (std::vector<float>{1.0f / 1024.0f, 1.0f / 768.0f}));
}

// "screen" needs both draws with both textures and the program: one draw
// would leave dst - src x dst.
TEST_F(DisplacementGL, TwoPassModeDrawsTwice)
{
    auto effect = make(0);
    PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("screen");
    clearTo(0.5f, 0.5f, 0.5f);
    effect->draw(renderer(), 0.0f);
    // Texel 0: (0, 0, 1) screened over 0.5 grey.
    EXPECT_TRUE(pixelNear(at(16, 100), {128, 128, 255, 255}));
    EXPECT_FALSE(renderer().isProgramInUse());
}

// Depth writes on, enables back; the blend state is what endBlend leaves.
TEST_F(DisplacementGL, RestoresTheStateItChanges)
{
    auto effect = make(0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_ONE, GL_ZERO);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
}

TEST_F(DisplacementGL, MissingMapDrawsNothing)
{
    auto effect = make(0);
    PostTest::setString(*effect, "Displacement Map", "no such map");
    clearTo(0.0f, 1.0f, 0.0f);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(16, 100), {0, 255, 0, 255}));
}

}
