#include "NodeKindsGLSupport.h"
#include "PictureSupport.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Light.h"
#include "TestSupport.h"
#include "rend/Shader.h"
#include "rend/State.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using NodeKinds::kClear;
using NodeKinds::Pixel;

// The fixture leaves red current: a billboard that drew in whatever colour
// it found would show red.
constexpr Pixel kWhite{255, 255, 255, 255};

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
    EXPECT_EQ(countInRow(128, kWhite), 64) << "4 units of 16 pixels";
    EXPECT_EQ(countInColumn(128, kWhite), 32) << "2 units";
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
    EXPECT_EQ(countInColumn(128, kWhite), 32) << "camera-facing: the full height";
    renderer.clearColorBuffer();
    draw(*billboard(4));
    // Its up edge is the node's Y axis, seen foreshortened by cos 60.
    EXPECT_NEAR(countInColumn(128, kWhite), 16, 1);
    EXPECT_EQ(countInRow(128, kWhite), 64);
}

TEST_F(BillboardDraw, ModesOutsideZeroToFiveDrawNothing)
{
    for (std::int32_t mode : {7, -1}) {
        renderer.clearColorBuffer();
        draw(*billboard(mode));
        EXPECT_EQ(countInRow(128, kWhite), 0) << mode;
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
    EXPECT_EQ(GLTest::readPixel(128, 128), kWhite) << "drawn in its own colour, not lit";
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    renderer.removeAllLights();
}

// A glow leaves its light's colour current; billboards drawn before or after
// it, frame after frame, keep their own colour: white, or their material's.
struct GlowOrderCase {
    const char* name;
    bool glowFirst;
    bool material;
    Pixel expected;
};

void PrintTo(const GlowOrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class BillboardBesideAGlow : public BillboardDraw, public ::testing::WithParamInterface<GlowOrderCase> {};

TEST_P(BillboardBesideAGlow, KeepsItsOwnColour)
{
    const GlowOrderCase& c = GetParam();
    auto glow = SceneTest::makeNode<SG::PointLight>("lamp", {-4, 0, 0});
    glow->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("glow")));
    glow->setDiffuse({0, 1, 0, 1});
    glow->setAttenuation(1, 1, 0);
    auto board = billboard(2, {4, 0, 0});
    if (c.material) {
        Core::Ref<Rend::Shader> material(new Rend::Shader("cyan"));
        Core::Ref<Rend::MaterialState> colour(new Rend::MaterialState);
        colour->setDiffuse({0, 1, 1, 1});
        material->addState(colour);
        board->setMaterial(material);
    }
    for (int frame = 0; frame < 2; ++frame) {
        renderer.clearColorBuffer();
        if (c.glowFirst)
            draw(*glow);
        draw(*board);
        if (!c.glowFirst)
            draw(*glow);
        // The billboard spans x 2 to 6 around x 4, 16 pixels a unit from the middle.
        EXPECT_EQ(GLTest::readPixel(192, 128), c.expected) << "frame " << frame;
        EXPECT_EQ(GLTest::readPixel(64, 128), (Pixel{0, 255, 0, 255})) << "the glow, frame " << frame;
    }
    SceneGLTest::savePicture();
}

INSTANTIATE_TEST_SUITE_P(Orders, BillboardBesideAGlow,
                         ::testing::Values(GlowOrderCase{"GlowFirst", true, false, kWhite},
                                           GlowOrderCase{"GlowAfter", false, false, kWhite},
                                           GlowOrderCase{"GlowFirstWithMaterial", true, true, {0, 255, 255, 255}},
                                           GlowOrderCase{"GlowAfterWithMaterial", false, true, {0, 255, 255, 255}}),
                         TestSupport::CaseName());

}
