/*
 * Draws the noise, dither and dissolve effects and checks pixels, shader uniforms, texture
 * bindings and the GL state left behind. Each fixture builds small textures with known contents,
 * registers them under names and sets those names in the effect's variables, so a pixel tells
 * which texture was read. Most dither tests also put a probe program under the name that the
 * chosen mode looks up. The noise effect restores the state it found, while the dither effect
 * leaves fixed enables.
 */
#include "PostEffectGLSupport.h"
#include "QuadrantTextures.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/ScreenPass.h"
#include "img/Image.h"
#include "rend/TextureImage.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using PostTest::pixelNear;

class NoiseGL : public PostTest::Fixture {
protected:
    // A 64 x 32 image: texel (x, y) has red 4 x, green 8 y.
    Core::Ref<EFX::NoiseEffect> make()
    {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->allocate(64, 32, Img::PixelFormat::RGBA);
        // The red byte is the highest and alpha the lowest. Texel (10, 5) gets red 40 and green
        // 40; the largest values, 4 * 63 = 252 and 8 * 31 = 248, still fit a byte, so no two
        // texels share a colour.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                image->setPixel(x, y, std::uint32_t(4 * x) << 24 | std::uint32_t(8 * y) << 16 | 0xff);
        // The effect finds the texture under this name; the texture object itself is not given
        // one.
        image->setName("noise");
        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setImage(image);
        Rend::TextureLibrary::instance()->add(texture);
        Core::Ref<EFX::NoiseEffect> effect(new EFX::NoiseEffect);
        PostTest::setString(*effect, "Noise", "noise");
        return effect;
    }
};

// One texel per viewport pixel, the image's first row at the top, tiled;
// "Offset" (3, 0) moves the pattern three pixels to the left.
TEST_F(NoiseGL, TilesOneTexelPerPixel)
{
    auto effect = make();
    PostTest::Canvas canvas(renderer(), 1024, 768);
    for (const auto& [offset, shift] : {std::pair{0.0f, 0}, {3.0f, 3}}) {
        PostTest::variable<Core::Vector2Variable>(*effect, "Offset").setValue({offset, 0.0f});
        // Blue is 0 in every texel, so a pixel the noise does not cover would stay visible as
        // blue.
        canvas.clear(0.0f, 0.0f, 1.0f, 1.0f);
        effect->draw(renderer(), 0.0f);
        // The points lie in different tiles: x = 967 is column 7 of tile 15, and (1000, 738) with
        // shift 3 gives texel 1003 % 64 = 43, 738 % 32 = 2, so red 172 and green 16.
        for (const auto& [x, row] : {std::pair{0, 0}, {10, 5}, {64 * 15 + 7, 31}, {1000, 32 * 23 + 2}}) {
            const int texelX = (x + shift) % 64;
            const int texelY = row % 32;
            // Rows are counted from the top here and from the bottom in the framebuffer, hence 767
            // - row.
            EXPECT_TRUE(pixelNear(at(x, 767 - row), {std::uint8_t(4 * texelX), std::uint8_t(8 * texelY), 0, 255}))
                << "offset " << offset << " at " << x << ", row " << row;
        }
    }
}

TEST_F(NoiseGL, ColourTintsAndTheStateComesBack)
{
    auto effect = make();
    // Halves red and keeps green: texel column 10 holds red 40 and must show as 20.
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({0.5f, 1.0f, 1.0f, 1.0f});
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    const std::string before = PostTest::snapshot(renderer(), PostTest::GLNames::kSkip);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer(), PostTest::GLNames::kSkip), before);
    // 256 x 256 viewport: texel (10, 0) at the top row.
    EXPECT_TRUE(pixelNear(at(10, 255), {20, 0, 0, 255}));
}

class DitherGL : public PostTest::Fixture {
protected:
    // "Texture" blue, "Pattern 1" red, "Pattern 2" green; the probe shows
    // each sampler in its own channel.
    Core::Ref<EFX::DitherEffect> make(const char* program)
    {
        // Goes in before the effect draws, under the name its mode asks for; the name differs by
        // mode, so each test passes its own.
        PostTest::addProbe(renderer(), program, "dither.glsl");
        m_texture = addSolid("picture", {0, 0, 255, 255});
        m_pattern1 = addSolid("one", {255, 0, 0, 255});
        m_pattern2 = addSolid("two", {0, 255, 0, 255});
        Core::Ref<EFX::DitherEffect> effect(new EFX::DitherEffect);
        PostTest::setString(*effect, "Texture", "picture");
        PostTest::setString(*effect, "Pattern 1", "one");
        PostTest::setString(*effect, "Pattern 2", "two");
        return effect;
    }
    Core::Ref<PostTest::PixelTexture> m_texture;
    Core::Ref<PostTest::PixelTexture> m_pattern1;
    Core::Ref<PostTest::PixelTexture> m_pattern2;
};

TEST_F(DitherGL, AverageBindsNoPattern)
{
    auto effect = make("dither_average.glsl");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {0, 0, 255, 255}));
    EXPECT_EQ(m_pattern1->getBindCount(), 0);
    EXPECT_EQ(m_pattern2->getBindCount(), 0);
    auto program = EFX::findGLSLProgram(renderer(), "dither_average.glsl");
    // One pixel of the 256 x 256 viewport in texture coordinates; the random and AWP modes below
    // expect whole numbers instead.
    EXPECT_EQ(PostTest::uniform(*program, "Size", 2), (std::vector<float>{1.0f / 256.0f, 1.0f / 256.0f}));
    EXPECT_EQ(PostTest::uniform(*program, "Treshold", 1), (std::vector<float>{0.5f}));
}

TEST_F(DitherGL, RandomBindsPatternOneOnly)
{
    auto effect = make("dither_random.glsl");
    PostTest::variable<Core::EnumVariable>(*effect, "Dither").selectByName("Random");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    // Red comes from pattern one and blue from the picture; green would mean that pattern two was
    // read.
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 0, 255, 255}));
    EXPECT_EQ(m_pattern1->getBindCount(), 1);
    EXPECT_EQ(m_pattern2->getBindCount(), 0);
    auto program = EFX::findGLSLProgram(renderer(), "dither_random.glsl");
    EXPECT_EQ(PostTest::uniform(*program, "Size", 2), (std::vector<float>{4.0f, 4.0f}));
}

TEST_F(DitherGL, OrderedBindsBothPatterns)
{
    auto effect = make("dither_ordered.glsl");
    PostTest::variable<Core::EnumVariable>(*effect, "Dither").selectByName("Ordered");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 255, 255, 255}));
    EXPECT_EQ(m_pattern1->parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(m_pattern2->parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
}

// A stored item of value 7 is clamped to the last mode.
TEST_F(DitherGL, StoredItemValueSevenSelectsAWP)
{
    auto effect = make("dither_awp.glsl");
    Core::Ref<Core::EnumVariable> stored(new Core::EnumVariable);
    stored->setName("Dither");
    stored->addItem("Average", 0);
    stored->addItem("Beyond", 7);
    stored->selectByName("Beyond");
    // The stored variable takes the place of the declared "Dither", and init then reads its value:
    // 7 is above the last mode, 3, and becomes 3.
    effect->insert(stored);
    effect->init();
    EXPECT_EQ(effect->getDitherMode(), 3);
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 255, 255, 255}));
    auto program = EFX::findGLSLProgram(renderer(), "dither_awp.glsl");
    EXPECT_EQ(PostTest::uniform(*program, "Size", 2), (std::vector<float>{8.0f, 8.0f}));
}

// A program of the ordered mode that reads only "Texture", a copy of the
// frame buffer, whose rows run from the bottom: the patterns, images whose
// rows run from the top, are bound nowhere, so nothing of their
// orientation reaches the picture's unit, and it shows the right way up.
TEST_F(DitherGL, PatternsTheProgramDoesNotReadLeaveThePictureTheRightWayUp)
{
    PostTest::addQuadrants(renderer(), PostTest::kInternalQuadrants, "copy", 64);
    PostTest::addProgram(renderer(), "dither_ordered.glsl",
                         "#vertexprogram\n"
                         "void main()\n{\n"
                         "    gl_Position = ftransform();\n"
                         "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
                         "}\n"
                         "#fragmentprogram\n"
                         "uniform sampler2D Texture;\n"
                         "void main()\n{\n"
                         "    gl_FragColor = texture2D(Texture, gl_TexCoord[0].st);\n"
                         "}\n");
    addSolid("one", {255, 0, 0, 255});
    addSolid("two", {0, 255, 0, 255});
    Core::Ref<EFX::DitherEffect> effect(new EFX::DitherEffect);
    PostTest::setString(*effect, "Texture", "copy");
    PostTest::setString(*effect, "Pattern 1", "one");
    PostTest::setString(*effect, "Pattern 2", "two");
    PostTest::variable<Core::EnumVariable>(*effect, "Dither").selectByName("Ordered");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownFramebuffer(GLTest::kHeight), GLTest::kWidth,
                                       PostTest::kUprightQuadrants));
}

// 101 wide spans -50.5 to 50.5: pixels 269 to 369 about x = 320.
TEST_F(DitherGL, OddRectangleWidthSpansExactHalves)
{
    auto effect = make("dither_average.glsl");
    PostTest::variable<Core::IntegerVariable>(*effect, "Rect. Width").setValue(101);
    PostTest::Canvas canvas(renderer(), 640, 480);
    canvas.clear(0.0f, 0.0f, 0.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    int first = -1;
    int count = 0;
    // The left edge falls at 320 - 50.5 = 269.5, the centre of pixel 269, which is filled; the
    // right edge at 370.5 is the centre of pixel 370, which is not. That leaves 101 pixels. A half
    // width cut down to 50 would cover 270 to 369, one pixel fewer.
    for (int x = 0; x < 640; ++x)
        if (at(x, 240)[2] > 128) {
            if (first < 0)
                first = x;
            ++count;
        }
    EXPECT_EQ(first, 269);
    EXPECT_EQ(count, 101);
}

// Nothing is saved: lighting ends off, the depth test and culling on.
TEST_F(DitherGL, LeavesTheRenderersDefaultEnables)
{
    auto effect = make("dither_average.glsl");
    // All three start opposite to the expected result, so that leaving them alone would fail.
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    effect->draw(renderer(), 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

class DissolveGL : public PostTest::Fixture {
protected:
    // The pattern's alpha is 0 in its first row and 255 in its second.
    Core::Ref<EFX::DissolveEffect> make()
    {
        addSolid("picture", {255, 0, 0, 255});
        // Four RGBA texels, two in each row: the first eight bytes are zero and make row one
        // transparent, and the fourth byte of each texel in row two is 255.
        addTexture("pattern", 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255});
        Core::Ref<EFX::DissolveEffect> effect(new EFX::DissolveEffect);
        PostTest::setString(*effect, "Texture", "picture");
        PostTest::setString(*effect, "Pattern", "pattern");
        return effect;
    }
};

// y runs down: the pattern's first row, alpha 0, covers the top half.
TEST_F(DissolveGL, ThresholdOnThePatternsAlpha)
{
    auto effect = make();
    // Alpha 0 passes at both settings, while alpha 255 fails at 0 and passes at 1, so the bottom
    // half turns from black to red and the top is red throughout.
    for (const auto& [dissolve, bottom] : {std::pair{0.0f, 0}, {1.0f, 255}}) {
        PostTest::variable<Core::FloatVariable>(*effect, "Dissolve").setValue(dissolve);
        clearTo(0.0f, 0.0f, 0.0f);
        effect->draw(renderer(), 0.0f);
        // Framebuffer rows count from the bottom, so y = 192 is in the top half.
        EXPECT_TRUE(pixelNear(at(128, 192), {255, 0, 0, 255})) << dissolve;
        EXPECT_TRUE(pixelNear(at(128, 64), {std::uint8_t(bottom), 0, 0, 255})) << dissolve;
    }
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

// Drawn once with the blend state earlier drawing left, whatever "DrawMode" holds.
TEST_F(DissolveGL, DrawsOnceWithTheCurrentBlendState)
{
    auto effect = make();
    PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("screen");
    // Init comes after the mode is chosen, so the effect has had its chance to take the mode up
    // before it draws.
    effect->init();
    PostTest::variable<Core::FloatVariable>(*effect, "Dissolve").setValue(1.0f);
    clearTo(0.0f, 0.25f, 0.0f);
    glEnable(GL_BLEND);
    // Both factors ONE add the picture to what is there: red 255 over green 0.25 * 255, about 64,
    // gives (255, 64, 0). Plain replacement would lose the green.
    glBlendFunc(GL_ONE, GL_ONE);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 64, 0, 255}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC), GL_ONE);
    glDisable(GL_BLEND);
}

TEST_F(DissolveGL, WithoutMultitextureDrawsNothing)
{
    auto effect = make();
    // Switched off after the effect is built, so that only drawing meets the missing extension.
    PostTest::ExtensionOff off(__GLEW_ARB_multitexture);
    clearTo(0.0f, 0.0f, 0.0f);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(128, 192), {0, 0, 0, 255}));
}

}
