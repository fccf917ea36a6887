#include "NodeKindsGLSupport.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Light.h"

#include <gtest/gtest.h>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class BillboardDraw : public NodeKinds::GLFixture {
protected:
    Core::Ref<SG::Billboard> billboard(std::int32_t mode, const Math::Vector3& position = {0, 0, 0})
    {
        auto node = SceneTest::makeNode<SG::Billboard>("b", position);
        node->setMode(mode);
        node->setSize({2, 1});
        return node;
    }
};

TEST_F(BillboardDraw, ModeTwoSpansTwiceItsSizeFacingTheCamera)
{
    draw(*billboard(2));
    EXPECT_EQ(countInRow(128, kRed), 64) << "4 units of 16 pixels";
    EXPECT_EQ(countInColumn(128, kRed), 32) << "2 units";
    EXPECT_EQ(renderer.getBillboardCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), 2u);
}

TEST_F(BillboardDraw, ModeFourStaysUprightUnderAPitchedCamera)
{
    // Pitched by 60 degrees, looking at the origin from 10 units away.
    const float pitch = 1.0471976f;
    // The orthographic view rotates about the origin, then steps back.
    lookFrom({0, 0, 10}, {0, pitch, 0});
    draw(*billboard(2));
    EXPECT_EQ(countInColumn(128, kRed), 32) << "camera-facing: the full height";
    renderer.clearColorBuffer();
    draw(*billboard(4));
    // Its up edge is the node's Y axis, seen foreshortened by cos 60.
    EXPECT_NEAR(countInColumn(128, kRed), 16, 1);
    EXPECT_EQ(countInRow(128, kRed), 64);
}

TEST_F(BillboardDraw, ModesOutsideZeroToFiveDrawNothing)
{
    for (std::int32_t mode : {7, -1}) {
        renderer.clearColorBuffer();
        draw(*billboard(mode));
        EXPECT_EQ(countInRow(128, kRed), 0) << mode;
        EXPECT_EQ(GLTest::readPixel(128, 128), kClear) << mode;
    }
}

TEST_F(BillboardDraw, AnUnlitBillboardTurnsLightingOffWhileALightIsBound)
{
    auto node = billboard(2);
    node->setLit(false);
    auto light = SceneTest::makeNode<SG::DirectionalLight>("sun");
    light->updateTransform();
    renderer.addLight(light.get());
    ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
    draw(*node);
    EXPECT_EQ(GLTest::readPixel(128, 128), kRed) << "drawn in its colour, not lit";
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    renderer.removeAllLights();
}

}
