/*
 * Draws the tonemapping, pixelate and posterize effects in a real GL context and compares the
 * pixels read back with values worked out by hand. Probe shaders are registered under the program
 * names that the effects look up, and small textures of known colours under the name in their
 * "Texture" variable. Most tests clear, draw and read in that order; others compare a snapshot of
 * the GL state from before the draw with one from after it. Pixel rows count from the bottom, so a
 * y of 224 lies in the upper half of the picture.
 */
#include "PostEffectGLSupport.h"
#include "efx/image/ColorFilterEffects.h"
#include "TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using PostTest::pixelNear;

// An image's rows, the first its top: red, green; then blue, white.
std::vector<std::uint8_t> quarters()
{
    // Four RGBA pixels of one byte a channel, enough to tell a flipped or mirrored picture from a
    // correct one.
    return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

// Another kind of program under a GLSL program's name.
class OtherProgram : public Rend::Program {
public:
    // The bodies are empty because only the object's type matters: it is found under the right
    // name and still must not be drawn with.
    void bind() override {}
    void unbind() override {}
    void build() override {}
    void release() override {}
};

class ColorFilterGL : public PostTest::Fixture {
protected:
    // Registers the probe's text under the name "program" and the four-colour picture under
    // "picture" before the effect is told its texture, so both exist whenever the effect looks
    // them up.
    template <class T>
    Core::Ref<T> make(const char* program, const char* probe)
    {
        PostTest::addProbe(renderer(), program, probe);
        addTexture("picture", 2, 2, quarters());
        Core::Ref<T> effect(new T);
        PostTest::setString(*effect, "Texture", "picture");
        return effect;
    }
    static void clear() { clearTo(0.0f, 0.0f, 0.0f); }
};

// The texture covers the viewport the right way up, its first row at the
// top, tinted by "Color".
TEST_F(ColorFilterGL, TonemappingShowsTheTextureTintedTheRightWayUp)
{
    auto effect = make<EFX::TonemappingEffect>("tonemapping.glsl", "screen.glsl");
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 0.5f, 1.0f, 1.0f});
    clear();
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(32, 224), {255, 0, 0, 255}));
    // The tint halves green alone: 255 x 0.5 = 127.5, read as 128. Red and blue have a factor of 1
    // and stay at 255.
    EXPECT_TRUE(pixelNear(at(224, 224), {0, 128, 0, 255}));
    EXPECT_TRUE(pixelNear(at(32, 32), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(at(224, 32), {255, 128, 255, 255}));
}

// The probe writes PixelateSize / 1000 into red: no range is enforced.
TEST_F(ColorFilterGL, PixelateSizeReachesTheProgramUnchanged)
{
    auto effect = make<EFX::PixelateEffect>("pixelate.glsl", "pixelate.glsl");
    // The expected reds are 0 / 1000 = 0, 1000 / 1000 = 1 or 255, and 32 / 1000 x 255 = 8.16 or 8.
    for (const auto& [size, red] : {std::pair{0.0f, 0}, {1000.0f, 255}, {32.0f, 8}}) {
        PostTest::variable<Core::FloatVariable>(*effect, "PixelateSize").setValue(size);
        clear();
        effect->draw(renderer(), 0.0f);
        EXPECT_TRUE(pixelNear(at(32, 32), {std::uint8_t(red), 0, 255, 255})) << "size " << size;
    }
}

TEST_F(ColorFilterGL, PosterizeQuantisesWithItsLevel)
{
    // Set up without make(), since a solid texture is needed whose channels fall between two
    // steps. The 0.8 has to go down to 0.5 and not up to 1, which tells rounding down from
    // rounding to the nearest.
    PostTest::addProbe(renderer(), "posterize.glsl", "posterize.glsl");
    addTexture("grey", 2, 2, PostTest::solidPixels(2, 2, {153, 204, 51, 255}));
    Core::Ref<EFX::PosterizeEffect> effect(new EFX::PosterizeEffect);
    PostTest::setString(*effect, "Texture", "grey");
    PostTest::variable<Core::FloatVariable>(*effect, "PosterizeLevel").setValue(2.0f);
    clear();
    effect->draw(renderer(), 0.0f);
    // 0.6, 0.8 and 0.2 in two steps: 0.5, 0.5, 0.
    EXPECT_TRUE(pixelNear(at(100, 100), {128, 128, 0, 255}));
}

// Says which of the things a draw needs are there. With otherKind set, the program's name is taken
// by an OtherProgram.
struct Missing {
    const char* name;
    bool texture;
    bool program;
    bool otherKind;
};

void PrintTo(const Missing& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class ColorFilterMissing : public ColorFilterGL, public ::testing::WithParamInterface<Missing> {};

TEST_P(ColorFilterMissing, DrawsNothingAndTouchesNoState)
{
    const Missing& c = GetParam();
    if (c.program)
        PostTest::addProbe(renderer(), "tonemapping.glsl", "screen.glsl");
    if (c.otherKind) {
        Core::Ref<Rend::Program> other(new OtherProgram);
        other->setName("tonemapping.glsl");
        renderer().addProgram(other);
    }
    if (c.texture)
        addTexture("picture", 2, 2, quarters());
    Core::Ref<EFX::TonemappingEffect> effect(new EFX::TonemappingEffect);
    PostTest::setString(*effect, "Texture", "picture");
    // A completed draw ends in the model-view mode, so the test starts from a different one.
    glMatrixMode(GL_TEXTURE);
    clear();
    const std::string before = PostTest::snapshot(renderer());
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    // The snapshot compares state and this the picture: the cleared black must still be there.
    EXPECT_TRUE(pixelNear(at(32, 32), {0, 0, 0, 255}));
    // Puts back the mode changed above, so it does not reach the tests that follow.
    glMatrixMode(GL_MODELVIEW);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorFilterMissing,
                         ::testing::Values(Missing{"NoTexture", false, true, false},
                                           Missing{"NoProgram", true, false, false},
                                           Missing{"ProgramOfAnotherKind", true, false, true}),
                         TestSupport::CaseName());

// "screen" draws twice with the program current for both draws: one pass
// alone would leave dst - src x dst.
TEST_F(ColorFilterGL, ScreenModeDrawsTwiceInsideOneProgramUse)
{
    auto effect = make<EFX::TonemappingEffect>("tonemapping.glsl", "screen.glsl");
    PostTest::variable<Core::EnumVariable>(*effect, "DrawMode").selectByName("screen");
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({0.5f, 0.5f, 0.5f, 1.0f});
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The cast reaches the bind counter of the test's own texture class.
    auto* texture = dynamic_cast<PostTest::PixelTexture*>(Rend::TextureLibrary::instance()->find("picture").get());
    ASSERT_NE(texture, nullptr);
    effect->draw(renderer(), 0.0f);
    // White x 0.5 over 0.5: 0.5 + 0.5 - 0.25.
    EXPECT_TRUE(pixelNear(at(224, 32), {191, 191, 191, 255}, 2));
    // Both draws share one bind; binding anew for the second would count 2.
    EXPECT_EQ(texture->getBindCount(), 1);
    EXPECT_FALSE(renderer().isProgramInUse());
}

// Enables and matrices come back; the matrix mode ends at the model-view
// matrix and the depth mask on, whatever they were.
TEST_F(ColorFilterGL, RestoresTheStateItChanges)
{
    auto effect = make<EFX::TonemappingEffect>("tonemapping.glsl", "screen.glsl");
    // These enables and the matrices below are moved off their usual values, so a draw that reset
    // to defaults instead of restoring would be noticed.
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 2.0, -3.0, 4.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.25f, 0.5f, 0.0f);
    // What the drawing mode's end leaves.
    glBlendFunc(GL_ONE, GL_ZERO);
    // Taken while the matrix mode is model-view, before the mode and the depth mask are changed.
    // The draw is therefore held to the values it must end with, not to those it finds.
    const std::string before = PostTest::snapshot(renderer());
    glMatrixMode(GL_TEXTURE);
    glDepthMask(GL_FALSE);
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(PostTest::snapshot(renderer()), before);
    glDisable(GL_LIGHTING);
}

TEST_F(ColorFilterGL, AfterReleaseTheNextFrameDrawsNothing)
{
    auto effect = make<EFX::TonemappingEffect>("tonemapping.glsl", "screen.glsl");
    effect->release();
    clear();
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(32, 32), {0, 0, 0, 255}));
    // A released effect can be used again after init. No clear is needed before this draw, since
    // the one before it left the picture black.
    effect->init();
    effect->draw(renderer(), 0.0f);
    EXPECT_TRUE(pixelNear(at(32, 224), {255, 0, 0, 255}));
}

}

namespace {

// Eight samplers named before "Texture" take units 0 to 7, so "Texture"
// gets unit 8: that is no unit, and the pass neither binds nor unbinds it.
TEST_F(ColorFilterGL, SamplerUnitBeyondSevenIsNoUnit)
{
    // The probe's text has to contain both strings searched for below; if one is absent, find
    // gives npos and replace throws.
    std::string text = PostTest::readProbe("screen.glsl");
    const std::string marker = "uniform sampler2D Texture;";
    std::string extra;
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 8; ++i) {
        extra += "uniform sampler2D A" + std::to_string(i) + ";\n";
        // A GLSL compiler may drop a uniform that is not used, so each extra sampler is read in
        // the sum to keep it active and holding its unit.
        sum += " + texture2D(A" + std::to_string(i) + ", gl_TexCoord[0].st)";
    }
    text.replace(text.find(marker), marker.size(), extra + marker);
    // Eight samples of at most 1 add up to 8 at most, so step(9.0, ...) is 0 and the colour stays
    // as it was. The 8 is the length of "* Color;".
    text.replace(text.find("* Color;"), 8, "* Color + vec4(step(9.0, (" + sum + ").r));");
    auto program = PostTest::addProgram(renderer(), "tonemapping.glsl", text);
    // The order in which active uniforms are listed is the driver's choice. If "Texture" gets a
    // unit below the limit, the case cannot be set up and the test is skipped.
    if (program->getSamplerUnit("Texture") < Rend::Renderer::kTextureUnits)
        GTEST_SKIP() << "the driver numbered \"Texture\" " << program->getSamplerUnit("Texture");
    auto texture = addTexture("picture", 2, 2, quarters());
    Core::Ref<EFX::TonemappingEffect> effect(new EFX::TonemappingEffect);
    PostTest::setString(*effect, "Texture", "picture");
    effect->draw(renderer(), 0.0f);
    EXPECT_EQ(texture->getBindCount(), 0);
    EXPECT_EQ(texture->getUnbindCount(), 0);
}

}
