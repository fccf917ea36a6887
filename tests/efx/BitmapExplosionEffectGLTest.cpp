#include "GeometryGLFixture.h"
#include "TestSupport.h"
#include "efx/geometry/BitmapExplosionEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using GeometryTest::kGridSide;
using GeometryTest::setFloat;
using GeometryTest::setString;
using GeometryTest::setVector4;

// The grid picture's bytes in a format of three or four bytes a pixel.
std::vector<std::uint8_t> gridBytes(Img::PixelFormat format)
{
    const std::vector<std::uint8_t> rgba = GeometryTest::gridPixels();
    if (format == Img::PixelFormat::RGBA)
        return rgba;
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

class BitmapExplosionGL : public GeometryTest::GLFixture {
protected:
    void make(Img::PixelFormat format)
    {
        GeometryTest::addImageTexture("grid", kGridSide, kGridSide, format, gridBytes(format));
        GeometryTest::addSolidTexture("sprite", 255, 255, 255, 255);
        effect = Core::Ref<EFX::BitmapExplosionEffect>(new EFX::BitmapExplosionEffect);
        setString(*effect, "Particle", "sprite");
        setString(*effect, "Texture", "grid");
    }

    int drawnPixels()
    {
        int drawn = 0;
        const auto rgba = picture();
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            drawn += rgba[i] != 0;
        return drawn;
    }

    Core::Ref<EFX::BitmapExplosionEffect> effect;
};

struct FormatCase {
    const char* name;
    Img::PixelFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionPicture : public BitmapExplosionGL,
                               public ::testing::WithParamInterface<FormatCase> {};

// Sprites 4/W wide centred on x/W, drawn row by row: at a point the last
// sprite over it wins, two pixels on in each direction, the last row and
// column at the far borders.
TEST_P(BitmapExplosionPicture, AtExplodeZeroTheSpritesRebuildThePicture)
{
    make(GetParam().format);
    ASSERT_EQ(effect->getParticles().size(), std::size_t(kGridSide) * kGridSide);
    glEnable(GL_CULL_FACE);
    effect->render(renderer(), 0.0f);
    const auto shown = [](float s, float t) -> std::array<float, 2> {
        const float last = static_cast<float>(kGridSide) - 0.5f;
        return {std::min(s * kGridSide + 2.0f, last) / kGridSide,
                std::min(t * kGridSide + 2.0f, last) / kGridSide};
    };
    EXPECT_GT(expectGridPicture(shown, GetParam().name), 500);
    EXPECT_EQ(pixel(128, 128)[2], 200);
    EXPECT_EQ(pixel(128, 128)[3], 255);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapExplosionPicture,
                         ::testing::Values(FormatCase{"RGBA", Img::PixelFormat::RGBA},
                                           FormatCase{"RGB", Img::PixelFormat::RGB}),
                         TestSupport::CaseName());

struct NothingCase {
    const char* name;
    void (*change)(EFX::BitmapExplosionEffect&);
};

void PrintTo(const NothingCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionDrawsNothing : public BitmapExplosionGL,
                                    public ::testing::WithParamInterface<NothingCase> {};

TEST_P(BitmapExplosionDrawsNothing, AtAll)
{
    make(Img::PixelFormat::RGBA);
    GetParam().change(*effect);
    effect->render(renderer(), 0.0f);
    EXPECT_EQ(drawnPixels(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapExplosionDrawsNothing,
    ::testing::Values(
        NothingCase{"ClearColour",
                    [](EFX::BitmapExplosionEffect& e) { setVector4(e, "Color", 1, 1, 1, 0); }},
        NothingCase{"ScaleZero", [](EFX::BitmapExplosionEffect& e) { setFloat(e, "Scale", 0.0f); }},
        NothingCase{"NoSpriteTexture",
                    [](EFX::BitmapExplosionEffect& e) { setString(e, "Particle", "missing"); }},
        // Depth -5 - Explode and more: past the far plane at 10.
        NothingCase{"PastTheFarPlane",
                    [](EFX::BitmapExplosionEffect& e) { setFloat(e, "Explode", 6.0f); }},
        // The two-pass mode draws nothing in either pass.
        NothingCase{"ClearColourInTwoPasses",
                    [](EFX::BitmapExplosionEffect& e) {
                        GeometryTest::selectItem(e, "DrawMode", "screen");
                        setVector4(e, "Color", 1, 1, 1, 0);
                    }}),
    TestSupport::CaseName());

// A picture of width x height pixels showing the grid texture stretched
// over it: pixel (x, y) has the colour of texel (16 x / width, 16 y / height).
std::vector<std::uint8_t> stretchedGrid(int width, int height)
{
    const std::vector<std::uint8_t> grid = GeometryTest::gridPixels();
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t texel = std::size_t(y * kGridSide / height * kGridSide + x * kGridSide / width) * 4;
            rgba.insert(rgba.end(), grid.begin() + static_cast<std::ptrdiff_t>(texel),
                        grid.begin() + static_cast<std::ptrdiff_t>(texel) + 4);
        }
    return rgba;
}

struct SizeCase {
    const char* name;
    int width;
    int height;
    // Half a sprite's side in the picture's pixels across and down: sprites
    // are square, 4 / width a side at full detail.
    float halfX;
    float halfY;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionSizes : public BitmapExplosionGL, public ::testing::WithParamInterface<SizeCase> {};

// The whole picture at every size: in full at the sizes of a show, sampled
// past the budget in larger sprites; the far corners are drawn either way.
TEST_P(BitmapExplosionSizes, ShowTheWholePicture)
{
    const SizeCase& c = GetParam();
    GeometryTest::addImageTexture("large", c.width, c.height, Img::PixelFormat::RGBA, stretchedGrid(c.width, c.height));
    GeometryTest::addSolidTexture("sprite", 255, 255, 255, 255);
    effect = Core::Ref<EFX::BitmapExplosionEffect>(new EFX::BitmapExplosionEffect);
    setString(*effect, "Particle", "sprite");
    setString(*effect, "Texture", "large");
    effect->render(renderer(), 0.0f);
    // The last sprite over a point wins: the one half a side on.
    const auto shown = [&c](float s, float t) -> std::array<float, 2> {
        return {std::min(s * c.width + c.halfX, c.width - 0.5f) / c.width,
                std::min(t * c.height + c.halfY, c.height - 0.5f) / c.height};
    };
    EXPECT_GT(expectGridPicture(shown, c.name), 200);
    for (const auto& [x, y] : {std::array<int, 2>{0, 0}, {GeometryTest::kSide - 1, 0}, {0, GeometryTest::kSide - 1},
                               {GeometryTest::kSide - 1, GeometryTest::kSide - 1}})
        EXPECT_EQ(pixel(x, y)[3], 255) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, BitmapExplosionSizes,
                         ::testing::Values(SizeCase{"Ordinary256", 256, 256, 2.0f, 2.0f},
                                           SizeCase{"Ordinary512", 512, 512, 2.0f, 2.0f},
                                           // Every 2nd pixel, sprites twice as large.
                                           SizeCase{"PastTheBudget", 1024, 1024, 4.0f, 4.0f},
                                           SizeCase{"WidePastTheBudget", 1000, 700, 4.0f, 2.8f}),
                         TestSupport::CaseName());

// Exploding moves every sprite away from its place: the picture thins out.
TEST_F(BitmapExplosionGL, ExplodingSpreadsTheSprites)
{
    make(Img::PixelFormat::RGBA);
    effect->render(renderer(), 0.0f);
    const int whole = drawnPixels();
    resetState();
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    setFloat(*effect, "Explode", 1.0f);
    effect->render(renderer(), 0.0f);
    EXPECT_NE(effect->getParticles()[0].current, effect->getParticles()[0].home);
    EXPECT_LT(drawnPixels(), whole);
    EXPECT_GT(drawnPixels(), 0);
}

}
