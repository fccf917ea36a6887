#include "GeometryGLFixture.h"
#include "efx/geometry/TentacleEffect.h"

#include <gtest/gtest.h>

namespace {

class TentacleGL : public GeometryTest::GLFixture {};

// 640 x 480 onto 256 x 256: y = 240 is row 128. Joint i starts at x = 40 i
// (column 16 i) and is 16 - 1.5 i wide, so the quads stand apart.
TEST_F(TentacleGL, DefaultsDrawAStraightChainAlongTheMiddleLine)
{
    Core::Ref<EFX::TentacleEffect> effect(new EFX::TentacleEffect);
    effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    GeometryTest::setVector4(*effect, "Color", 1.0f, 0.5f, 0.25f, 1.0f);
    effect->init();
    effect->render(renderer(), 1.0f);
    for (int i = 0; i < 8; ++i) {
        const int x = 16 * i + 1;
        // Where the smoothed outlines cover partly they add to the quad
        // below, as they do all over the two smallest.
        const auto p = pixel(x, 128);
        EXPECT_EQ(p[0], 255) << x;
        if (i < 6) {
            EXPECT_NEAR(p[1], 128, 2) << x;
            EXPECT_NEAR(p[2], 64, 2) << x;
        }
        EXPECT_EQ(pixel(x, 100)[3], 0) << x;
        EXPECT_EQ(pixel(x, 156)[3], 0) << x;
        EXPECT_EQ(pixel(x + 10, 128)[3], 0) << x;
    }
    // The root quad is 16 high: 6.4 rows each way.
    EXPECT_EQ(pixel(3, 123)[0], 255);
    EXPECT_EQ(pixel(100, 123)[3], 0);
    EXPECT_EQ(pixel(120, 128)[3], 0);
    EXPECT_EQ(GLTest::getInteger(GL_LINE_WIDTH), 1);
}

}
