/*
 * Runs the box blur and the frame buffer copy on real textures and checks the texels that reach
 * the destination. A test puts named textures in the library, gives the effect those names, draws,
 * and reads the destination back with contents. The effects work through the frame buffer, so
 * several tests also compare snapshots of the GL state from before and after a draw, or look at
 * the pixels around the area used. Since the frame buffer is shared, a test must clear or fill it
 * before it can rely on what is there.
 */
#include "PostEffectGLSupport.h"
#include "QuadrantTextures.h"
#include "efx/image/BoxBlurEffects.h"
#include "rend/InternalTexture.h"
#include "TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using PostTest::Pixel;
using PostTest::pixelNear;

class FeedbackGL : public PostTest::Fixture {
protected:
    Core::Ref<Rend::InternalTexture> addInternal(const std::string& name, int width, int height)
    {
        Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName(name);
        texture->setSize(width, height, 8);
        Rend::TextureLibrary::instance()->add(texture);
        return texture;
    }
    // Fills the texture with one colour through a copy of the frame buffer.
    void fill(Rend::InternalTexture& texture, float r, float g, float b)
    {
        // The colour stays in the frame buffer too, so a test that looks at the frame must clear
        // it again after a fill. The clear has to come before the copy, which reads from the lower
        // left corner.
        clearTo(r, g, b);
        texture.copyFramebuffer(0, 0, texture.getWidth(), texture.getHeight());
    }
    static std::vector<Pixel> contents(const Rend::InternalTexture& texture)
    {
        // Texel (x, y) is at index y * width + x, and row 0 is the bottom one, as in the frame
        // buffer it was copied from.
        return PostTest::readTexture(texture, texture.getWidth(), texture.getHeight());
    }
};

struct Reach {
    const char* name;
    std::int32_t radius;
    // The first lit column of the source.
    int start;
    bool reaches;
};

void PrintTo(const Reach& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "radius", c.radius, "start", c.start);
}

class BoxBlurReach : public FeedbackGL, public ::testing::WithParamInterface<Reach> {};

// Near the left edge the second sample lies i / 2 texels to the right, so
// after passes i = 1, 2, ... P the first column has gathered about P texels:
// the source's lit columns reach it only when the last pass ran.
TEST_P(BoxBlurReach, LastPassIsTheLargestPowerOfTwo)
{
    // Passes 2, 4, 8 and 16 look 1, 2, 4 and 8 texels further in, and pass 1 none. Radius 8 thus
    // gathers columns 0 to 7, which meets a band starting at 6 but not at 10. Radius 32 ends with
    // pass 16 and gathers columns 0 to 15: a start of 12 is reached, and 20 would need pass 32.
    const Reach& c = GetParam();
    addTexture("source", 64, 64, PostTest::makePixels(64, 64, [&](int x, int) {
                   const std::uint8_t v = x >= c.start && x < c.start + 8 ? 255 : 0;
                   return Pixel{v, v, v, 255};
               }));
    auto destination = addInternal("blurred", 64, 64);
    // Nearest texels keep the shifts whole; blending between neighbours could carry light into a
    // column that should stay dark.
    destination->setFilter(0);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Radius").setValue(c.radius);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    const Pixel first = contents(*destination)[32 * 64];
    if (c.reaches)
        EXPECT_GT(first[0], 0);
    else
        EXPECT_EQ(first[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Radii, BoxBlurReach,
                         ::testing::Values(Reach{"Radius4Stops", 4, 6, false}, Reach{"Radius8Reaches", 8, 6, true},
                                           Reach{"Radius8Stops", 8, 10, false},
                                           Reach{"Radius32Reaches16", 32, 12, true},
                                           Reach{"Radius32StopsAt16", 32, 20, false}),
                         TestSupport::CaseName());

// Only the first horizontal pass binds the source (on units 0 and 1): the
// result has the source's colour, not the destination's old one.
TEST_F(FeedbackGL, OnlyTheFirstPassReadsTheSource)
{
    auto source = addSolid("source", {255, 0, 0, 255});
    auto destination = addInternal("blurred", 64, 64);
    fill(*destination, 0.0f, 1.0f, 0.0f);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    effect->draw(renderer(), 0.0f);
    // One bind for unit 0 and one for unit 1; a second pass reading the source would raise the
    // count.
    EXPECT_EQ(source->getBindCount(), 2);
    EXPECT_TRUE(pixelNear(contents(*destination)[100], {255, 0, 0, 255}));
}

struct BoxOrientationCase {
    const char* name;
    PostTest::QuadrantSource source;
    std::int32_t radius;
};

void PrintTo(const BoxOrientationCase& c, std::ostream* out)
{
    *out << c.name;
}

// Radius 1 runs the single pair of passes i = 1, which reads the same texel twice and so shows the
// turning over without blur. Radius 8 runs four pairs, 1, 2, 4 and 8.
const BoxOrientationCase kBoxOrientationCases[] = {
    {"ImageRadius1", PostTest::kImageQuadrants, 1},
    {"ImageRadius8", PostTest::kImageQuadrants, 8},
    {"InternalRadius1", PostTest::kInternalQuadrants, 1},
    {"InternalRadius8", PostTest::kInternalQuadrants, 8},
    {"RenderTargetRadius1", PostTest::kRenderTargetQuadrants, 1},
    {"RenderTargetRadius8", PostTest::kRenderTargetQuadrants, 8},
};

class BoxBlurOrientation : public FeedbackGL, public ::testing::WithParamInterface<BoxOrientationCase> {};

// The passes draw with y up, so each turns what it reads over; they come in
// pairs, and the destination ends the right way up whatever the source.
TEST_P(BoxBlurOrientation, TheDestinationEndsTheRightWayUp)
{
    const BoxOrientationCase& c = GetParam();
    PostTest::addQuadrants(renderer(), c.source, "source", 64);
    auto destination = addInternal("blurred", 64, 64);
    destination->setFilter(0);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Radius").setValue(c.radius);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*destination, 64), 64, PostTest::kUprightQuadrants));
}

INSTANTIATE_TEST_SUITE_P(Sources, BoxBlurOrientation, ::testing::ValuesIn(kBoxOrientationCases),
                         TestSupport::CaseName());

TEST_F(FeedbackGL, UniformSourceStaysUniform)
{
    addSolid("source", {200, 100, 50, 255});
    auto destination = addInternal("blurred", 64, 64);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    effect->draw(renderer(), 0.0f);
    // The tolerance of 3 leaves room for rounding that adds up over the passes; going over the
    // whole texture covers the edges too.
    for (const Pixel& p : contents(*destination))
        ASSERT_TRUE(pixelNear(p, {200, 100, 50, 255}, 3));
}

// The passes overwrite the frame buffer only in the destination's area at
// the viewport origin; viewport and scissor come back.
TEST_F(FeedbackGL, BoxBlurDrawsOnlyIntoTheLowerLeftArea)
{
    addSolid("source", {255, 255, 0, 255});
    auto destination = addInternal("blurred", 256, 256);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    PostTest::Canvas canvas(renderer(), 1024, 768);
    canvas.clear(0.0f, 0.0f, 1.0f, 1.0f);
    const std::string before = PostTest::snapshot(renderer(), PostTest::GLNames::kSkip);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer(), PostTest::GLNames::kSkip), before);
    // The area is 256 pixels wide and high, so 255 is the last column and row inside and 256 the
    // first outside. Yellow on blue differs in all three colour channels.
    EXPECT_TRUE(pixelNear(at(0, 0), {255, 255, 0, 255}, 2));
    EXPECT_TRUE(pixelNear(at(255, 255), {255, 255, 0, 255}, 2));
    EXPECT_TRUE(pixelNear(at(256, 100), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(at(100, 256), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(at(1023, 767), {0, 0, 255, 255}));
}

TEST_F(FeedbackGL, RadiusZeroLeavesTheDestination)
{
    addSolid("source", {255, 0, 0, 255});
    auto destination = addInternal("blurred", 64, 64);
    fill(*destination, 0.0f, 1.0f, 0.0f);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Radius").setValue(0);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    const std::string before = PostTest::snapshot(renderer(), PostTest::GLNames::kSkip);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer(), PostTest::GLNames::kSkip), before);
    EXPECT_TRUE(pixelNear(contents(*destination)[0], {0, 255, 0, 255}));
}

// Without texture combiners, or with a destination of another kind, the
// blur draws nothing and touches no state.
TEST_F(FeedbackGL, BoxBlurWithoutCombinersOrInternalDestinationDrawsNothing)
{
    addSolid("source", {255, 0, 0, 255});
    addSolid("image", {0, 0, 255, 255});
    auto destination = addInternal("blurred", 64, 64);
    fill(*destination, 0.0f, 1.0f, 0.0f);
    Core::Ref<EFX::BoxBlurEffect> effect(new EFX::BoxBlurEffect);
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");
    // The fill left green in the frame buffer; black makes a stray draw visible in the last check.
    clearTo(0.0f, 0.0f, 0.0f);
    const std::string before = PostTest::snapshot(renderer());
    {
        // These objects end with the inner block, so the second draw runs with the combiners back
        // and is stopped by the kind of its destination alone.
        PostTest::ExtensionOff arb(__GLEW_ARB_texture_env_combine);
        PostTest::ExtensionOff ext(__GLEW_EXT_texture_env_combine);
        effect->draw(renderer(), 0.0f);
    }
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(contents(*destination)[0], {0, 255, 0, 255}));
    PostTest::setString(*effect, "Destination", "image");
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(10, 10), {0, 0, 0, 255}));
}

class CopyGL : public FeedbackGL {
protected:
    // Pixel (x, y) of the 1024 x 768 canvas: x and y modulo 256 in red and
    // green, their high bits in blue.
    static Pixel coded(int x, int y)
    {
        // Neighbouring pixels differ in red or green, and the high bits tell the 256 pixel tiles
        // apart. Pixel (639, 511) becomes red 127, green 255 and blue (2 << 4) | 1 = 33.
        return {std::uint8_t(x & 255), std::uint8_t(y & 255), std::uint8_t(((x >> 8) << 4) | (y >> 8)), 255};
    }
    Core::Ref<Rend::InternalTexture> copyAt(PostTest::Canvas& canvas, float x, float y)
    {
        canvas.put(1024, 768, PostTest::makePixels(1024, 768, coded));
        auto destination = addInternal("copy", 256, 256);
        Core::Ref<EFX::CopyTextureEffect> effect(new EFX::CopyTextureEffect);
        PostTest::variable<Core::Vector2Variable>(*effect, "Position").setValue({x, y});
        PostTest::setString(*effect, "Destination", "copy");
        const std::string before = PostTest::snapshot(renderer(), PostTest::GLNames::kSkip);
        effect->draw(renderer(), 0.0f);
        EXPECT_EQ(PostTest::snapshot(renderer(), PostTest::GLNames::kSkip), before);
        return destination;
    }
};

TEST_F(CopyGL, DefaultPositionCopiesTheCentre)
{
    PostTest::Canvas canvas(renderer(), 1024, 768);
    // Positions run over 640 x 480 with y down, so (320, 240) scales by 1.6 to (512, 384). Half
    // the texture, 128, comes off each to give the lower left corner (384, 256).
    auto destination = copyAt(canvas, 320.0f, 240.0f);
    const auto texels = contents(*destination);
    EXPECT_EQ(texels[0], coded(384, 256));
    EXPECT_EQ(texels[255 * 256 + 255], coded(639, 511));
}

// Centred on the top left corner: the rectangle at (-128, 640).
TEST_F(CopyGL, OriginCopiesAroundTheTopLeftCorner)
{
    PostTest::Canvas canvas(renderer(), 1024, 768);
    auto destination = copyAt(canvas, 0.0f, 0.0f);
    const auto texels = contents(*destination);
    // Texel columns 0 to 127 lie left of the canvas and are not checked. Column 128 is canvas
    // column 0, and texel (200, 100) is pixel (200 - 128, 640 + 100).
    EXPECT_EQ(texels[128], coded(0, 640));
    EXPECT_EQ(texels[100 * 256 + 200], coded(72, 740));
}

// NaN counts as 0 and huge positions are limited before they become integers.
TEST_F(CopyGL, NaNAndHugePositionsAreSafe)
{
    PostTest::Canvas canvas(renderer(), 1024, 768);
    auto destination = copyAt(canvas, std::numeric_limits<float>::quiet_NaN(), 240.0f);
    EXPECT_EQ(contents(*destination)[128], coded(0, 256));
    // Here only the state check in copyAt and the return of the draw count; what lands in the
    // texture is left open. Converting a float beyond the range of int is undefined in C++, hence
    // the limit.
    copyAt(canvas, 1e30f, -1e30f);
    copyAt(canvas, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
}

}
