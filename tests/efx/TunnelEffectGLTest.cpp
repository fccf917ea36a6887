#include "GeometryGLFixture.h"
#include "efx/geometry/TunnelEffect.h"

#include <gtest/gtest.h>

namespace {

using GeometryTest::setString;

class TunnelGL : public GeometryTest::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addGridTexture("grid");
        effect = Core::Ref<EFX::TunnelEffect>(new EFX::TunnelEffect);
        effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        setString(*effect, "Texture", "grid");
    }

    // Pixels that show a texel of the grid, blended or not: anything but
    // the clear colour.
    int drawnPixels()
    {
        const auto rgba = picture();
        int drawn = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            drawn += rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0;
        return drawn;
    }

    Core::Ref<EFX::TunnelEffect> effect;
};

TEST_F(TunnelGL, DefaultsDrawTheTubeAroundTheView)
{
    effect->update(2.0f);
    effect->render(renderer(), 2.0f);
    // Seen from inside, the walls fill the view but for the far opening.
    EXPECT_GT(drawnPixels(), GeometryTest::kSide * GeometryTest::kSide / 2);
    EXPECT_NE(pixel(10, 10)[3], 0);
    // Depth writes and the function stay set after the effect.
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GLTest::getInteger(GL_VERTEX_ARRAY), GL_FALSE);
}

TEST_F(TunnelGL, AdditiveModeLeavesTheDepthTestAndWritesAlone)
{
    GeometryTest::selectItem(*effect, "DrawMode", "additive");
    glDepthMask(GL_FALSE);
    effect->update(2.0f);
    effect->render(renderer(), 2.0f);
    EXPECT_GT(drawnPixels(), GeometryTest::kSide * GeometryTest::kSide / 2);
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_FUNC), GL_LEQUAL);
}

// Client arrays read from a bound buffer object instead: the tunnel unbinds
// both targets first.
TEST_F(TunnelGL, DrawsFromItsOwnArraysWhileBuffersAreBound)
{
    effect->update(2.0f);
    effect->render(renderer(), 2.0f);
    const auto expected = picture();

    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    const std::vector<float> junk(16, 1e6f);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, 64, junk.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 64, junk.data(), GL_STATIC_DRAW);
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    effect->render(renderer(), 2.0f);
    EXPECT_TRUE(picture() == expected);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    GLTest::checkError("tunnel with buffers bound");
}

TEST_F(TunnelGL, OneRingDrawsNothing)
{
    GeometryTest::setInteger(*effect, "Rows", 1);
    effect->update(2.0f);
    effect->render(renderer(), 2.0f);
    EXPECT_EQ(drawnPixels(), 0);
}

}
