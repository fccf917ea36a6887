#include "GeometryGLFixture.h"
#include "efx/geometry/SplineBrushEffect.h"

#include "math/VectorEnvelope.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setString;

// The picture below is green; the effect's texture red; the brush opaque
// white. A stamp of "BrushSize" 32 at (320, 240) covers columns 115 to 140
// and rows 111 to 145 of the 256 x 256 target.
class SplineBrushGL : public GeometryTest::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addSolidTexture("red", 255, 0, 0, 255);
        GeometryTest::addSolidTexture("brush", 255, 255, 255, 255);
        effect = Core::Ref<EFX::SplineBrushEffect>(new EFX::SplineBrushEffect);
        effect->setTimeRange(EFX::TimeRange(2.0f, 6.0f));
        setString(*effect, "Texture", "red");
        setString(*effect, "Brush", "brush");
        setFloat(*effect, "Dissolve", 1.0f);
        clear(0.0f, 1.0f, 0.0f, 1.0f);
    }

    void expectOneStamp()
    {
        const auto inside = pixel(128, 128);
        EXPECT_EQ(inside[0], 0);
        EXPECT_EQ(inside[1], 255);
        for (auto [x, y] : {std::pair{10, 10}, std::pair{108, 128}, std::pair{128, 152},
                            std::pair{250, 250}}) {
            const auto outside = pixel(x, y);
            EXPECT_EQ(outside[0], 255) << x << ", " << y;
            EXPECT_EQ(outside[1], 0) << x << ", " << y;
        }
    }

    Core::Ref<EFX::SplineBrushEffect> effect;
};

TEST_F(SplineBrushGL, OneStampAtTheStartShowsThePictureBelowIt)
{
    effect->render(renderer(), 2.0f);
    expectOneStamp();
    // Blending is as before; its factors stay as the effect left them.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC_RGB), GL_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST_RGB), GL_DST_ALPHA);
}

// The alpha clear must write its zeros: with blending (one, one) left on,
// it would leave the picture's alpha and show the picture everywhere.
TEST_F(SplineBrushGL, BlendingAndAlphaTestBeforeDoNotSpoilTheAlphaClear)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    effect->render(renderer(), 2.0f);
    glDisable(GL_ALPHA_TEST);
    expectOneStamp();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// At x = 100 (column 40) until t = 3, then at 320 (column 128).
TEST_F(SplineBrushGL, TheStrokeFollowsThePathFromTheStart)
{
    Core::Ref<Math::Vector2Envelope> path(
        new Math::Vector2Envelope(GeometryTest::steps({{0.0f, 100.0f}, {3.0f, 320.0f}}),
                                  GeometryTest::steps({{0.0f, 240.0f}})));
    GeometryTest::variable<Core::Vector2Variable>(*effect, "Position").setEnvelope(path);
    effect->render(renderer(), 5.0f);
    EXPECT_EQ(pixel(40, 128)[1], 255);
    EXPECT_EQ(pixel(128, 128)[1], 255);
    EXPECT_EQ(pixel(200, 128)[0], 255);
    // Segments 0: the one stamp of the start time, whatever t.
    clear(0.0f, 1.0f, 0.0f, 1.0f);
    setFloat(*effect, "Segments", 0.0f);
    effect->render(renderer(), 5.0f);
    EXPECT_EQ(pixel(40, 128)[1], 255);
    EXPECT_EQ(pixel(128, 128)[0], 255);
}

// 400,001 samples over the 4 s: every 8th is stamped and the last, so the
// stroke reaches x = 320 (column 128), held from t = 4, and the tip at
// x = 600 (column 240), where the path is only from t = 5.99999.
TEST_F(SplineBrushGL, AStrokePastTheMostStampsShowsTheWholePath)
{
    Core::Ref<Math::Vector2Envelope> path(new Math::Vector2Envelope(
        GeometryTest::steps({{0.0f, 40.0f}, {4.0f, 320.0f}, {5.99999f, 600.0f}}), GeometryTest::steps({{0.0f, 240.0f}})));
    GeometryTest::variable<Core::Vector2Variable>(*effect, "Position").setEnvelope(path);
    setFloat(*effect, "Segments", 1e5f);
    setFloat(*effect, "BrushSize", 8.0f);
    ASSERT_GT(EFX::SplineBrushEffect::stamps(2.0f, 6.0f, 1e5f).stride, 1);
    effect->render(renderer(), 6.0f);
    for (const int x : {16, 128, 240}) {
        EXPECT_EQ(pixel(x, 128)[0], 0) << x;
        EXPECT_EQ(pixel(x, 128)[1], 255) << x;
    }
    for (const int x : {72, 192, 250})
        EXPECT_EQ(pixel(x, 128)[0], 255) << x;
}

TEST_F(SplineBrushGL, ZeroDissolveLetsTheTextureCoverAll)
{
    setFloat(*effect, "Dissolve", 0.0f);
    effect->render(renderer(), 4.0f);
    EXPECT_EQ(pixel(128, 128)[0], 255);
    EXPECT_EQ(pixel(128, 128)[1], 0);
}

}
