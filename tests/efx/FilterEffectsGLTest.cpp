#include "PostEffectGLSupport.h"
#include "QuadrantTextures.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/ScreenPass.h"
#include "rend/DepthTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using PostTest::pixelNear;

class FilterGL : public PostTest::Fixture {
protected:
    Core::Ref<EFX::FilterEffect> makeFilter()
    {
        PostTest::addProbe(renderer(), "my filter", "filter.glsl");
        addSolid("picture", {255, 128, 0, 255});
        Core::Ref<EFX::FilterEffect> effect(new EFX::FilterEffect);
        PostTest::setString(*effect, "Texture", "picture");
        PostTest::setString(*effect, "Filter", "my filter");
        return effect;
    }
    Core::Ref<EFX::BlendEffect> makeBlend(bool decal = true)
    {
        PostTest::addProbe(renderer(), "my blend", "blend.glsl");
        addSolid("base", {255, 0, 0, 255});
        if (decal)
            addSolid("decal", {0, 255, 0, 255});
        Core::Ref<EFX::BlendEffect> effect(new EFX::BlendEffect);
        PostTest::setString(*effect, "Base", "base");
        PostTest::setString(*effect, "Decal", "decal");
        PostTest::setString(*effect, "Blender", "my blend");
        return effect;
    }
};

// The defaults cover the whole space; "TexelSize" is (1/256, 1/256), which
// the probe shows as 64 in blue.
TEST_F(FilterGL, DefaultRectangleCoversTheScreen)
{
    auto effect = makeFilter();
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {128, 128}})
        EXPECT_TRUE(pixelNear(at(x, y), {255, 128, 64, 255})) << x << ", " << y;
}

// Position (0, 0) and 100 x 50 span (-50, -25) to (50, 25): a quarter of
// the rectangle shows at the lower left, one pixel per unit on a 640 x 480 canvas.
TEST_F(FilterGL, RectangleIsCentredOnPosition)
{
    auto effect = makeFilter();
    PostTest::variable<Core::Vector2Variable>(*effect, "Position").setValue({0.0f, 0.0f});
    PostTest::variable<Core::IntegerVariable>(*effect, "Rect. Width").setValue(100);
    PostTest::variable<Core::IntegerVariable>(*effect, "Rect. Height").setValue(50);
    PostTest::Canvas canvas(renderer(), 640, 480);
    canvas.clear(0.0f, 0.0f, 0.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(0, 0), {255, 128, 64, 255}));
    EXPECT_TRUE(pixelNear(at(49, 24), {255, 128, 64, 255}));
    EXPECT_TRUE(pixelNear(at(50, 10), {0, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(at(10, 25), {0, 0, 0, 255}));
}

// A zero width gives an infinite texel size; the probe's blue saturates.
TEST_F(FilterGL, ZeroWidthGivesAnInfiniteTexelSize)
{
    auto effect = makeFilter();
    PostTest::variable<Core::FloatVariable>(*effect, "Width").setValue(0.0f);
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    auto program = EFX::findGLSLProgram(renderer(), "my filter");
    EXPECT_TRUE(std::isinf(PostTest::uniform(*program, "TexelSize", 2)[0]));
}

TEST_F(FilterGL, EmptyFilterNameDrawsNothing)
{
    auto effect = makeFilter();
    PostTest::setString(*effect, "Filter", "");
    clearTo(0.0f, 0.0f, 0.0f);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(128, 128), {0, 0, 0, 255}));
}

TEST_F(FilterGL, BlendShowsBaseOnTexture0AndDecalOnTexture1)
{
    auto effect = makeBlend();
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 0.5f, 1.0f, 1.0f});
    clearTo(0.0f, 0.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 128, 0, 255}));
}

TEST_F(FilterGL, BlendWithoutItsDecalDrawsNothing)
{
    auto effect = makeBlend(false);
    clearTo(0.0f, 0.0f, 1.0f);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(128, 128), {0, 0, 255, 255}));
}

// Depth textures bind set to compare, as shadow maps: the blend turns the
// comparison off on each unit, so the probe shows the base's depths (0.25
// on the left, 0.75 on the right) in red and the decal's (0.5) in green.
TEST_F(FilterGL, BlendReadsTheDepthsOfDepthTextures)
{
    PostTest::addProbe(renderer(), "my blend", "blend.glsl");
    const auto depthTexture = [](const char* name) {
        Core::Ref<Rend::DepthTexture> texture(new Rend::DepthTexture);
        texture->setName(name);
        texture->setSize(GLTest::kWidth, GLTest::kHeight);
        Rend::TextureLibrary::instance()->add(texture);
        return texture;
    };
    const auto clearDepth = [](int left, int width, double depth) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, 0, width, GLTest::kHeight);
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    };
    PostTest::Canvas canvas(renderer(), GLTest::kWidth, GLTest::kHeight);
    auto decal = depthTexture("decal depth");
    clearDepth(0, GLTest::kWidth, 0.5);
    decal->copyDepth(0, 0, GLTest::kWidth, GLTest::kHeight);
    auto base = depthTexture("base depth");
    clearDepth(0, GLTest::kWidth / 2, 0.25);
    clearDepth(GLTest::kWidth / 2, GLTest::kWidth / 2, 0.75);
    base->copyDepth(0, 0, GLTest::kWidth, GLTest::kHeight);
    glClearDepth(1.0);
    Core::Ref<EFX::BlendEffect> effect(new EFX::BlendEffect);
    PostTest::setString(*effect, "Base", "base depth");
    PostTest::setString(*effect, "Decal", "decal depth");
    PostTest::setString(*effect, "Blender", "my blend");
    canvas.clear(0.0f, 0.0f, 1.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(64, 128), {64, 128, 0, 255}));
    EXPECT_TRUE(pixelNear(at(192, 128), {191, 128, 0, 255}));
}

// Without the GLSL extensions the programs are never looked up.
TEST_F(FilterGL, WithoutGLSLBothDrawNothing)
{
    for (GLboolean* flag : {&__GLEW_ARB_shader_objects, &__GLEW_ARB_vertex_shader, &__GLEW_ARB_fragment_shader}) {
        Rend::TextureLibrary::destroy();
        auto filter = makeFilter();
        auto blend = makeBlend();
        filter->release();
        blend->release();
        {
            PostTest::ExtensionOff off(*flag);
            filter->init();
            blend->init();
        }
        clearTo(0.0f, 0.0f, 1.0f);
        filter->draw(renderer(), 0.0f);
        blend->draw(renderer(), 0.0f);
        EXPECT_TRUE(pixelNear(at(128, 128), {0, 0, 255, 255}));
    }
}

// "overlay" twice inside one program use: dst + src x dst, then minus
// src x (1 - that).
TEST_F(FilterGL, OverlayDrawsBothTwiceInsideOneProgramUse)
{
    auto filter = makeFilter();
    auto blend = makeBlend();
    for (EFX::Effect* effect : {static_cast<EFX::Effect*>(filter.get()), static_cast<EFX::Effect*>(blend.get())}) {
        PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("overlay");
        PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({0.5f, 0.5f, 0.5f, 1.0f});
        clearTo(0.5f, 0.5f, 0.5f);
        effect->draw(renderer(), 0.0f);
        // Red: src 0.5 over 0.5: 0.75, then 0.75 - 0.5 x 0.25.
        EXPECT_NEAR(at(128, 128)[0], 159, 3);
        EXPECT_FALSE(renderer().isProgramInUse());
    }
}

// A blend of an image with a render target, either as the base: the
// coordinates follow the base's rows and the decal's unit gets the texture
// matrix onto its own, so a program that reads each unit's matrix sees both
// the right way up (their mix is each quadrant's colour again; one upside
// down mixes two quadrants).
TEST_F(FilterGL, BlendOfAnImageAndARenderTargetShowsBothTheRightWayUp)
{
    PostTest::addQuadrants(renderer(), PostTest::kImageQuadrants, "image", 64);
    PostTest::addQuadrants(renderer(), PostTest::kRenderTargetQuadrants, "target", 64);
    PostTest::addProgram(renderer(), "each unit's matrix",
                         "#vertexprogram\n"
                         "void main()\n{\n"
                         "    gl_Position = ftransform();\n"
                         "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
                         "    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord0;\n"
                         "}\n"
                         "#fragmentprogram\n"
                         "uniform sampler2D Texture0;\nuniform sampler2D Texture1;\n"
                         "void main()\n{\n"
                         "    gl_FragColor = mix(texture2D(Texture0, gl_TexCoord[0].st), "
                         "texture2D(Texture1, gl_TexCoord[1].st), 0.5);\n"
                         "}\n");
    for (const auto& [base, decal] : {std::pair{"image", "target"}, {"target", "image"}}) {
        Core::Ref<EFX::BlendEffect> effect(new EFX::BlendEffect);
        PostTest::setString(*effect, "Base", base);
        PostTest::setString(*effect, "Decal", decal);
        PostTest::setString(*effect, "Blender", "each unit's matrix");
        clearTo(0.0f, 0.0f, 0.0f);
        effect->draw(renderer(), 0.0f);
        EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownFramebuffer(GLTest::kHeight), GLTest::kWidth,
                                           PostTest::kUprightQuadrants, 2))
            << "base " << base << ", decal " << decal;
    }
}

}
