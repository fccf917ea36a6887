/*
 * Draws the two depth-based screen effects, depth of field and SSAO, with small probe programs in
 * place of their shaders, and reads back pixels, uniforms and GL state. The first suite checks the
 * opaque result, the depth texture's compare mode and what happens when the program is absent or
 * added late. The second checks that variables reach their uniforms at time t and that textures
 * reach the units their samplers read. Probes are registered under the program name the effect
 * looks up, so they must be in place before the draw that should use them.
 */
#include "PostEffectGLSupport.h"
#include "efx/image/DepthEffects.h"
#include "math/Envelope.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using PostTest::pixelNear;

// The effect is made through a function because the parameters are built before a fixture's SetUp
// has run. A fresh effect is then created inside each test.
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
        // The red value 204 / 255 = 0.8 is the depth the probe should read.
        m_depth = addTexture("depth", 2, 2, PostTest::solidPixels(2, 2, {204, 0, 0, 255}), true);
        // The GL name is needed for the bind that follows, so the texture is created here instead
        // of being left to the first draw.
        m_depth->create();
        glBindTexture(GL_TEXTURE_2D, m_depth->getGLName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glBindTexture(GL_TEXTURE_2D, 0);
        Core::Ref<EFX::Effect> effect = GetParam().create();
        PostTest::setString(*effect, "Base", "picture");
        PostTest::setString(*effect, "Depth", "depth");
        // One list of settings serves both effects: the second picture is set where the effect has
        // a variable for it.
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
    // Half of 0.8 is 0.4, or 102, and half of full blue is 128. The magenta clear colour must
    // leave no trace: added to it, red and blue would stay at 255. A depth still compared as a
    // shadow map would not read back as 0.8.
    auto effect = make();
    PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("additive");
    effect->init();
    clearTo(1.0f, 0.0f, 1.0f);
    // Starts from a unit other than 0, so the check for GL_TEXTURE0 afterwards shows that the draw
    // set it.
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
    // Taken after the clear, so that any difference comes from the draw. The compare mode is
    // checked separately, as the draw must not switch it when there is no program to use it.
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

// The values each draw leaves in the program, read back after it: the
// variables at t under the uniform names.
struct UniformCase {
    // The length of each value list is also the number of components read back: one for a float,
    // two for a vector.
    const char* name;
    const char* program;
    std::function<Core::Ref<EFX::Effect>()> create;
    std::function<void(EFX::Effect&)> setUp;
    float t;
    std::vector<std::pair<std::string, std::vector<float>>> uniforms;
};

void PrintTo(const UniformCase& c, std::ostream* out)
{
    *out << c.name << " at t " << c.t;
}

Core::Ref<EFX::Effect> depthOfField()
{
    return Core::Ref<EFX::Effect>(new EFX::DepthOfFieldEffect);
}

Core::Ref<EFX::Effect> ambientOcclusion()
{
    return Core::Ref<EFX::Effect>(new EFX::SSAOEffect);
}

// "Aperture" from 0 at t = 0 to 4 at t = 2.
void apertureRamp(EFX::Effect& effect)
{
    // Keys take the value first and the time second, so createLinear(4, 2) means 4 at t = 2. At t
    // = 1.5 this gives 4 * 1.5 / 2 = 3, the "Aperture" the animated case expects.
    Core::Ref<Math::Envelope> ramp(new Math::Envelope);
    ramp->insertKey(Math::EnvelopeKey::createLinear(0.0f, 0.0f));
    ramp->insertKey(Math::EnvelopeKey::createLinear(4.0f, 2.0f));
    PostTest::variable<Core::FloatVariable>(effect, "Aperture").setEnvelope(ramp);
    PostTest::variable<Core::FloatVariable>(effect, "FocalLength").setValue(0.35f);
    PostTest::variable<Core::FloatVariable>(effect, "PlaneInFocus").setValue(0.75f);
    PostTest::variable<Core::Vector2Variable>(effect, "CameraRange").setValue(Math::Vector2(0.5f, 100.0f));
}

const UniformCase kUniformCases[] = {
    {"DepthOfFieldDefaults", "dof.glsl", depthOfField, [](EFX::Effect&) {}, 0.0f,
     {{"Aperture", {1.0f}}, {"FocalLength", {0.1f}}, {"PlaneInFocus", {0.1f}}, {"CameraRange", {1.0f, 256.0f}}}},
    {"DepthOfFieldAnimated", "dof.glsl", depthOfField, apertureRamp, 1.5f,
     {{"Aperture", {3.0f}}, {"FocalLength", {0.35f}}, {"PlaneInFocus", {0.75f}}, {"CameraRange", {0.5f, 100.0f}}}},
    {"SSAODefaults", "ssao.glsl", ambientOcclusion, [](EFX::Effect&) {}, 0.0f,
     {{"CameraRange", {1.0f, 256.0f}}, {"ScreenSize", {1024.0f, 1024.0f}}}},
    {"SSAOSet", "ssao.glsl", ambientOcclusion,
     [](EFX::Effect& effect) {
         PostTest::variable<Core::Vector2Variable>(effect, "CameraRange").setValue(Math::Vector2(2.0f, 50.0f));
         PostTest::variable<Core::Vector2Variable>(effect, "ScreenSize").setValue(Math::Vector2(640.0f, 480.0f));
     },
     0.0f, {{"CameraRange", {2.0f, 50.0f}}, {"ScreenSize", {640.0f, 480.0f}}}},
};

class DepthUniformsGL : public PostTest::Fixture, public ::testing::WithParamInterface<UniformCase> {
protected:
    // The base SetUp comes first because the probe and textures need its renderer. The case's own
    // settings go in before init, so init sees them. The textures are kept as members to be asked
    // about their binding later.
    void SetUp() override
    {
        PostTest::Fixture::SetUp();
        program = PostTest::addProbe(renderer(), GetParam().program, "depthuniforms.glsl");
        base = addSolid("picture", {0, 0, 255, 255});
        blurred = addSolid("blurred", {0, 255, 0, 255});
        depth = addTexture("depth", 2, 2, PostTest::solidPixels(2, 2, {204, 0, 0, 255}), true);
        effect = GetParam().create();
        PostTest::setString(*effect, "Base", "picture");
        PostTest::setString(*effect, "Depth", "depth");
        if (effect->find("Blurred"))
            PostTest::setString(*effect, "Blurred", "blurred");
        GetParam().setUp(*effect);
        effect->init();
    }

    Core::Ref<Rend::GLSLProgram> program;
    Core::Ref<PostTest::PixelTexture> base;
    Core::Ref<PostTest::PixelTexture> blurred;
    Core::Ref<PostTest::PixelTexture> depth;
    Core::Ref<EFX::Effect> effect;
};

TEST_P(DepthUniformsGL, HoldTheVariablesAtT)
{
    const UniformCase& c = GetParam();
    clearTo(1.0f, 0.0f, 1.0f);
    effect->draw(renderer(), c.t);
    // A program object keeps its uniform values after the draw, so they can be read here. The
    // comparison is exact.
    for (const auto& [name, values] : c.uniforms)
        EXPECT_EQ(PostTest::uniform(*program, name, static_cast<int>(values.size())), values) << name;
}

// Each picture reaches the unit its sampler reads: Base's blue and Blurred's
// green show, at half the probe's alpha.
TEST_P(DepthUniformsGL, BindEachTextureToItsSamplersUnit)
{
    clearTo(1.0f, 0.0f, 1.0f);
    effect->draw(renderer(), GetParam().t);
    // Three places must agree on the unit: the program's own record, the value in the sampler
    // uniform and the unit the texture was last bound to. A failed ASSERT leaves just this lambda,
    // and the test goes on to the next sampler.
    const auto expectOnItsUnit = [&](const char* sampler, PostTest::PixelTexture& texture) {
        const int unit = program->getSamplerUnit(sampler);
        ASSERT_GE(unit, 0) << sampler;
        // Starts at -1 so that a query that writes nothing cannot pass for unit 0.
        GLint assigned = -1;
        glGetUniformivARB(program->getProgramObject(),
                          glGetUniformLocationARB(program->getProgramObject(), sampler), &assigned);
        EXPECT_EQ(assigned, unit) << sampler;
        EXPECT_EQ(texture.getLastBindUnit(), unit) << sampler;
        EXPECT_FALSE(renderer().getBoundTexture(unit)) << sampler << ": unbound after the draw";
        EXPECT_EQ(texture.parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << sampler;
        EXPECT_EQ(texture.parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << sampler;
    };
    expectOnItsUnit("Base", *base);
    expectOnItsUnit("Depth", *depth);
    if (effect->find("Blurred")) {
        expectOnItsUnit("Blurred", *blurred);
        // Green is Blurred's 255 at half strength, 128, beside 102 for depth and 128 for Base's
        // blue. Swapped pictures would still agree on the units, but not on these colours if the
        // samplers read the wrong ones.
        EXPECT_TRUE(pixelNear(at(128, 128), {102, 128, 128, 255}, 2));
    } else {
        // SetUp registers this picture for both effects, so a count of zero shows that an effect
        // without the variable leaves it alone.
        EXPECT_EQ(blurred->getBindCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, DepthUniformsGL, ::testing::ValuesIn(kUniformCases), TestSupport::CaseName());

}
