#include "PostEffectGLSupport.h"
#include "efx/image/DepthEffects.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using PostTest::pixelNear;

struct DepthCase {
    const char* name;
    const char* program;
    std::function<Core::Ref<EFX::Effect>()> create;
};

void PrintTo(const DepthCase& c, std::ostream* out)
{
    *out << c.name;
}

class DepthGL : public PostTest::Fixture, public ::testing::WithParamInterface<DepthCase> {
protected:
    // Depth 0.8 everywhere, compared as a shadow map until the effect says otherwise.
    Core::Ref<EFX::Effect> make(bool program = true)
    {
        if (program)
            PostTest::addProbe(renderer(), GetParam().program, "depth.glsl");
        addSolid("picture", {0, 0, 255, 255});
        addSolid("blurred", {0, 255, 0, 255});
        m_depth = addTexture("depth", 2, 2, PostTest::solidPixels(2, 2, {204, 0, 0, 255}), true);
        m_depth->create();
        glBindTexture(GL_TEXTURE_2D, m_depth->getGLName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glBindTexture(GL_TEXTURE_2D, 0);
        Core::Ref<EFX::Effect> effect = GetParam().create();
        PostTest::setString(*effect, "Base", "picture");
        PostTest::setString(*effect, "Depth", "depth");
        if (effect->find("Blurred"))
            PostTest::setString(*effect, "Blurred", "blurred");
        return effect;
    }
    Core::Ref<PostTest::PixelTexture> m_depth;
};

// The probe writes (depth, depth, Base blue, 0.5): mode 13 replaces the
// destination by half of it, even with "additive" stored in "DrawMode".
TEST_P(DepthGL, DrawsOpaqueWhateverDrawModeHolds)
{
    auto effect = make();
    PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("additive");
    effect->init();
    clearTo(1.0f, 0.0f, 1.0f);
    glActiveTexture(GL_TEXTURE3);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {102, 102, 128, 255}, 2));
    EXPECT_EQ(m_depth->parameter(GL_TEXTURE_COMPARE_MODE), GL_NONE);
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_P(DepthGL, WithoutItsProgramTouchesNothing)
{
    auto effect = make(false);
    clearTo(1.0f, 0.0f, 1.0f);
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    EXPECT_TRUE(pixelNear(at(128, 128), {255, 0, 255, 255}));
    EXPECT_EQ(m_depth->parameter(GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
}

// The program is looked up on every draw.
TEST_P(DepthGL, FindsAProgramAddedAfterInit)
{
    auto effect = make(false);
    PostTest::addProbe(renderer(), GetParam().program, "depth.glsl");
    clearTo(1.0f, 0.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(128, 128), {102, 102, 128, 255}, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Effects, DepthGL,
    ::testing::Values(DepthCase{"DepthOfField", "dof.glsl",
                                [] { return Core::Ref<EFX::Effect>(new EFX::DepthOfFieldEffect); }},
                      DepthCase{"SSAO", "ssao.glsl", [] { return Core::Ref<EFX::Effect>(new EFX::SSAOEffect); }}),
    TestSupport::CaseName());

}
