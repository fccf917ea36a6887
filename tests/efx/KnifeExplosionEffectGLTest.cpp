/*
 * Renders the knife explosion effect through GL and judges it by the pixels and the state it
 * leaves. The fixture gives each test a fresh effect with the grid texture; a test sets variables,
 * calls render once or twice and reads the result back. Outlines are told from the picture by
 * their red values, so cuts and gaps are checked without looking at the effect's geometry.
 */
#include "GeometryGLFixture.h"
#include "efx/geometry/KnifeExplosionEffect.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;

class KnifeGL : public GeometryTest::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addGridTexture("grid");
        effect = Core::Ref<EFX::KnifeExplosionEffect>(new EFX::KnifeExplosionEffect);
        setString(*effect, "Texture", "grid");
    }

    // Pixels inside the border whose red is no texel's: outline over them.
    int outlinedInside()
    {
        int outlined = 0;
        // Red 24 or 40 leaves 8 on division by 16 and passes as grid; 255 leaves 15 and counts.
        // Background with red 0 counts too, so the result means outline just where the pieces
        // cover the area.
        for (int y = 4; y < GeometryTest::kSide - 4; ++y)
            for (int x = 4; x < GeometryTest::kSide - 4; ++x)
                outlined += pixel(x, y)[0] % 16 != 8;
        return outlined;
    }

    Core::Ref<EFX::KnifeExplosionEffect> effect;
};

TEST_F(KnifeGL, AtRestThePiecesCoverTheSquare)
{
    setFloat(*effect, "Outline", 0.0f);
    effect->render(renderer(), 0.0f);
    EXPECT_GT(expectGridPicture(identity, "knife"), 500);
    // Fixed values afterwards, whatever was set before.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(KnifeGL, NoKnivesDrawTheSquareAsOnePieceWithoutCuts)
{
    setInteger(*effect, "Knives", 0);
    effect->render(renderer(), 0.0f);
    EXPECT_GT(expectGridPicture(identity, "one piece", 4), 200);
    EXPECT_EQ(outlinedInside(), 0);
    resetState();
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    setInteger(*effect, "Knives", 8);
    effect->render(renderer(), 0.0f);
    EXPECT_GT(outlinedInside(), 100);
}

// The outline's width and smoothing are for the pieces only: what follows
// draws its lines one pixel wide and rough again, as the frame began them.
TEST_F(KnifeGL, AnOutlineLeavesTheLineWidthAsItWas)
{
    setFloat(*effect, "Outline", 3.0f);
    GLfloat before = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &before);
    // With a width of 3 already set, the comparison below could not show a leak.
    ASSERT_EQ(before, 1.0f);
    effect->render(renderer(), 0.0f);
    EXPECT_GT(outlinedInside(), 100);
    GLfloat after = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &after);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
}

TEST_F(KnifeGL, ExplodingPiecesLeaveTheSquare)
{
    setFloat(*effect, "Outline", 0.0f);
    setFloat(*effect, "Explode", 3.0f);
    effect->render(renderer(), 0.0f);
    int drawn = 0;
    const auto rgba = picture();
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        drawn += rgba[i] != 0;
    EXPECT_LT(drawn, GeometryTest::kSide * GeometryTest::kSide / 2);
}

TEST_F(KnifeGL, WithoutTextureNothingIsDrawn)
{
    setString(*effect, "Texture", "missing");
    // A render that draws ends with culling on, so finding it still off shows that nothing was set
    // up.
    glDisable(GL_CULL_FACE);
    effect->render(renderer(), 0.0f);
    EXPECT_EQ(pixel(128, 128)[3], 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

}
