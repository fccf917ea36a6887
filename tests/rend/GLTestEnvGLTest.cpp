#include "GLTestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Every GL test stands on this: a context with GLEW's entry points, the
// fixed-function pipeline of a compatibility profile, and pixels that read
// back what was drawn.
TEST(GLTestEnv, RendersWithTheFixedFunctionPipelineAndReadsBack)
{
    ASSERT_TRUE(GLTest::isCompatibilityProfile()) << GLTest::glString(GL_VERSION);
    EXPECT_NE(glGenFramebuffers, nullptr);
    EXPECT_TRUE(GLEW_VERSION_2_0);
    EXPECT_GT(GLTest::getInteger(GL_MAX_TEXTURE_UNITS_ARB), 0);

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Immediate mode and the matrix stack exist only outside a core profile.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    GLTest::checkError("drawing");

    const auto left = GLTest::readPixel(GLTest::kWidth / 4, GLTest::kHeight / 2);
    const auto right = GLTest::readPixel(3 * GLTest::kWidth / 4, GLTest::kHeight / 2);
    EXPECT_EQ(left, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(right, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST(GLTestEnv, CheckErrorReportsAndClearsTheError)
{
    glEnable(GL_TRUE + 0x7fff);
    EXPECT_THROW(GLTest::checkError("bad enable"), std::runtime_error);
    EXPECT_NO_THROW(GLTest::checkError("after"));
}

}
