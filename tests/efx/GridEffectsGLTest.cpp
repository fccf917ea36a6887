// The effects that show a texture over the unit square through a grid:
// diffusion, distort, deformer and blocks.
#include "GeometryGLFixture.h"
#include "efx/geometry/BlocksEffect.h"
#include "efx/geometry/DeformerEffect.h"
#include "efx/geometry/DiffusionEffect.h"
#include "efx/geometry/DistortEffect.h"

#include <gtest/gtest.h>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setString;

class GridEffectsGL : public GeometryTest::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addGridTexture("grid");
    }

    template <class E>
    Core::Ref<E> make()
    {
        Core::Ref<E> effect(new E);
        effect->setTimeRange(EFX::TimeRange(0.0f, 4.0f));
        setString(*effect, "Texture", "grid");
        return effect;
    }

    void show(EFX::Node& effect, float t)
    {
        clear(0.0f, 0.0f, 0.0f, 0.0f);
        effect.update(t);
        effect.render(renderer(), t);
    }
};

// The divisor N - 1 of stored tracks: the last column and row of quads map
// 1 to 16/15, so the texture's first texels show again at the right and
// bottom borders.
TEST_F(GridEffectsGL, DiffusionNoneRepeatsASliverAtTheBorders)
{
    auto effect = make<EFX::DiffusionEffect>();
    show(*effect, 1.0f);
    const auto map = [](float s, float t) {
        return std::array<float, 2>{s * 16.0f / 15.0f, t * 16.0f / 15.0f};
    };
    EXPECT_GT(expectGridPicture(map, "none"), 500);
    EXPECT_EQ(texelOf(pixel(252, 100)).x, 0);
    EXPECT_EQ(texelOf(pixel(100, 252)).y, 0);
    EXPECT_EQ(texelOf(pixel(200, 100)).x, 13);
}

// Resolution 1 is one cell, with the divisor 1: the whole picture over the
// whole square.
TEST_F(GridEffectsGL, DiffusionOfOneCellShowsTheWholePicture)
{
    auto effect = make<EFX::DiffusionEffect>();
    GeometryTest::setInteger(*effect, "Resolution", 1);
    show(*effect, 1.0f);
    EXPECT_GT(expectGridPicture(identity, "one cell"), 500);
}

TEST_F(GridEffectsGL, DiffusionTopLeftShiftsByOneHundredthOnEveryFrame)
{
    auto effect = make<EFX::DiffusionEffect>();
    GeometryTest::selectItem(*effect, "Type", "top left");
    const auto map = [](float s, float t) {
        return std::array<float, 2>{s * 16.0f / 15.0f + 0.01f, t * 16.0f / 15.0f + 0.01f};
    };
    for (float t : {1.0f, 2.0f}) {
        show(*effect, t);
        EXPECT_GT(expectGridPicture(map, "top left"), 500);
    }
}

TEST_F(GridEffectsGL, DiffusionWithoutTextureDrawsNothing)
{
    auto effect = make<EFX::DiffusionEffect>();
    setString(*effect, "Texture", "missing");
    show(*effect, 1.0f);
    EXPECT_EQ(pixel(128, 128)[3], 0);
}

TEST_F(GridEffectsGL, DistortAtZeroShowsThePictureUndistorted)
{
    auto effect = make<EFX::DistortEffect>();
    for (float t : {0.5f, 1.0f, 1.7f}) {
        show(*effect, t);
        EXPECT_GT(expectGridPicture(identity, "distort 0"), 500);
    }
}

TEST_F(GridEffectsGL, DeformerDefaultsShowThePictureUndistorted)
{
    auto effect = make<EFX::DeformerEffect>();
    for (float t : {0.0f, 1.3f, 4.0f}) {
        show(*effect, t);
        EXPECT_GT(expectGridPicture(identity, "deformer defaults"), 500);
    }
}

TEST_F(GridEffectsGL, DeformerTwirlMovesOnlyInsideItsCircle)
{
    auto effect = make<EFX::DeformerEffect>();
    GeometryTest::selectItem(*effect, "Operator", "twirl");
    setFloat(*effect, "Radius", 0.2f);
    setFloat(*effect, "Duration", 10.0f);
    show(*effect, 1.0f);
    // Away from the circle round the middle the picture is as it was.
    int moved = 0;
    for (int y = 4; y < GeometryTest::kSide; y += 8)
        for (int x = 4; x < GeometryTest::kSide; x += 8) {
            const float dx = (static_cast<float>(x) + 0.5f) / 256.0f - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / 256.0f - 0.5f;
            const GeometryTest::Texel texel = texelOf(pixel(x, y));
            const bool same = texel.x == x / 16 && texel.y == y / 16;
            if (dx * dx + dy * dy > 0.3f * 0.3f)
                EXPECT_TRUE(same) << x << ", " << y;
            else if (!same)
                ++moved;
        }
    EXPECT_GT(moved, 10);
}

class BlocksGL : public GridEffectsGL {
protected:
    // With "Color" red the blocks show no green; the outlines are drawn in
    // white (textured too), so they do.
    int outlinedOnBlockEdges()
    {
        int outlined = 0;
        for (int y = 8; y < GeometryTest::kSide; y += 16)
            for (int x = 16; x < GeometryTest::kSide; x += 16)
                outlined += pixel(x, y)[1] != 0;
        return outlined;
    }
};

TEST_F(BlocksGL, ClosureZeroShowsThePictureIntactWithoutOutlinesAtHalf)
{
    auto effect = make<EFX::BlocksEffect>();
    setFloat(*effect, "Closure", 0.0f);
    setFloat(*effect, "Outline", 0.5f);
    show(*effect, 1.0f);
    EXPECT_GT(expectGridPicture(identity, "blocks"), 500);
    GeometryTest::setVector4(*effect, "Color", 1.0f, 0.0f, 0.0f, 1.0f);
    show(*effect, 1.0f);
    EXPECT_EQ(outlinedOnBlockEdges(), 0);
}

TEST_F(BlocksGL, OutlinesAboveHalfAreDrawn)
{
    auto effect = make<EFX::BlocksEffect>();
    setFloat(*effect, "Closure", 0.0f);
    GeometryTest::setVector4(*effect, "Color", 1.0f, 0.0f, 0.0f, 1.0f);
    for (float outline : {0.51f, 2.0f}) {
        setFloat(*effect, "Outline", outline);
        show(*effect, 1.0f);
        EXPECT_GT(outlinedOnBlockEdges(), 200) << outline;
    }
    // A negative width draws none, and is no GL error.
    setFloat(*effect, "Outline", -3.0f);
    show(*effect, 1.0f);
    EXPECT_EQ(outlinedOnBlockEdges(), 0);
    GLTest::checkError("negative outline");
}

TEST_F(BlocksGL, ClosureScattersTheBlocks)
{
    auto effect = make<EFX::BlocksEffect>();
    setFloat(*effect, "Outline", 0.0f);
    setFloat(*effect, "Closure", 1.0f);
    show(*effect, 1.0f);
    // Every block has moved by about 1 from a centre inside the square: the
    // middle is empty.
    EXPECT_EQ(pixel(128, 128)[3], 0);
}

}
