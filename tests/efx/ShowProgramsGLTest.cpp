// The sample show's own programs (show/glsl) in the effects that run them,
// over a picture of four quadrants: the colours the show's segments expect.
#include "PostEffectGLSupport.h"
#include "QuadrantTextures.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using PostTest::Pixel;

constexpr int kSide = 256;
// The sources' side; the show's picture is larger, which changes nothing here.
constexpr int kSourceSide = 64;

std::string showProgram(const std::string& file)
{
    std::ifstream in(std::string(TAVRO_TEST_DATA_DIR) + "/../../../show/glsl/" + file, std::ios::binary);
    if (!in)
        throw std::runtime_error("no show program " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShowProgramsGL : public PostTest::Fixture {
protected:
    void SetUp() override
    {
        PostTest::Fixture::SetUp();
        m_destination = new Rend::InternalTexture;
        m_destination->setName("result");
        m_destination->setSize(kSide, kSide, 8);
        Rend::TextureLibrary::instance()->add(m_destination);
    }
    // The destination as its t-flip shows it: (x, y) from the top left.
    Pixel shown(int x, int y) const { return PostTest::shownTexture(*m_destination, kSide)(x, y); }
    void save(const std::string& name) const
    {
        PostTest::savePicture(name, PostTest::readTexture(*m_destination, kSide, kSide), kSide, kSide);
    }
    Core::Ref<Rend::InternalTexture> m_destination;
};

// The show's blur and glow read its render target; images and internal
// textures come out the same way up.
class ShowProgramsGLSource : public ShowProgramsGL,
                             public ::testing::WithParamInterface<PostTest::QuadrantSource> {};

TEST_P(ShowProgramsGLSource, BlurKeepsTheQuadrantCentres)
{
    PostTest::addQuadrants(renderer(), GetParam(), "quadrants", kSourceSide);
    PostTest::addProgram(renderer(), "blur.glsl", showProgram("blur.glsl"));
    Core::Ref<EFX::BlurEffect> effect(new EFX::BlurEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Iterations").setValue(2);
    PostTest::setString(*effect, "Source", "quadrants");
    PostTest::setString(*effect, "Destination", "result");
    effect->draw(renderer(), 0.0f);
    save(std::string("ShowBlur_") + GetParam().name);
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*m_destination, kSide), kSide,
                                       PostTest::kUprightQuadrants));
    // The edge between red and green is spread over a few texels.
    const Pixel edge = shown(128, 64);
    EXPECT_GT(edge[0], 40);
    EXPECT_GT(edge[1], 40);
}

// Multiply 1.5 and Color 0.2 in the first pass: each centre gains 0.2 in
// its dark channels.
TEST_P(ShowProgramsGLSource, GlowBrightensAndTints)
{
    PostTest::addQuadrants(renderer(), GetParam(), "quadrants", kSourceSide);
    PostTest::addProgram(renderer(), "glow.glsl", showProgram("glow.glsl"));
    Core::Ref<EFX::GlowEffect> effect(new EFX::GlowEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Iterations").setValue(2);
    PostTest::variable<Core::FloatVariable>(*effect, "Multiply").setValue(1.5f);
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({0.2f, 0.2f, 0.2f, 1.0f});
    PostTest::setString(*effect, "Source", "quadrants");
    PostTest::setString(*effect, "Destination", "result");
    effect->draw(renderer(), 0.0f);
    save(std::string("ShowGlow_") + GetParam().name);
    const Pixel tinted[4] = {{255, 51, 51, 255}, {51, 255, 51, 255}, {51, 51, 255, 255}, {255, 255, 51, 255}};
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*m_destination, kSide), kSide, tinted));
}

INSTANTIATE_TEST_SUITE_P(Sources, ShowProgramsGLSource, ::testing::ValuesIn(PostTest::kAllQuadrantSources),
                         TestSupport::CaseName());

// The screen pass shows every kind of texture the right way up, to the
// show's program too, which takes the coordinates as they come: the show
// posterizes its render target.
class ShowProgramsGLDrawnSource : public ShowProgramsGL,
                                  public ::testing::WithParamInterface<PostTest::QuadrantSource> {};

// Posterize in two steps keeps full channels; Color (1, 0.5, 1, 1) halves green.
TEST_P(ShowProgramsGLDrawnSource, PosterizeOverThePicture)
{
    PostTest::addQuadrants(renderer(), GetParam(), "picture", kSourceSide);
    PostTest::addProgram(renderer(), "posterize.glsl", showProgram("posterize.glsl"));
    Core::Ref<EFX::PosterizeEffect> effect(new EFX::PosterizeEffect);
    PostTest::variable<Core::FloatVariable>(*effect, "PosterizeLevel").setValue(2.0f);
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 0.5f, 1.0f, 1.0f});
    PostTest::setString(*effect, "Texture", "picture");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    const Pixel posterized[4] = {{255, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 255, 255}, {255, 128, 0, 255}};
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownFramebuffer(GLTest::kHeight), GLTest::kWidth, posterized, 1));
}

INSTANTIATE_TEST_SUITE_P(Sources, ShowProgramsGLDrawnSource,
                         ::testing::ValuesIn(PostTest::kAllQuadrantSources), TestSupport::CaseName());

// The show's fixed-function segment: the picture as drawn on the screen
// copied into "frame", then zoom-blurred from there, the right way up.
TEST_F(ShowProgramsGL, RadialBlurOfACopyKeepsItTheRightWayUp)
{
    Core::Ref<Rend::InternalTexture> frame(new Rend::InternalTexture);
    frame->setName("frame");
    frame->setSize(kSide, kSide, 8);
    Rend::TextureLibrary::instance()->add(frame);
    Core::Ref<EFX::CopyTextureEffect> copy(new EFX::CopyTextureEffect);
    PostTest::setString(*copy, "Destination", "frame");
    Core::Ref<EFX::RadialBlurEffect> effect(new EFX::RadialBlurEffect);
    PostTest::setString(*effect, "Source", "frame");
    PostTest::setString(*effect, "Destination", "result");

    PostTest::Canvas canvas(renderer(), kSide, kSide);
    PostTest::putQuadrants(kSide);
    copy->draw(renderer(), 0.0f);
    canvas.clear(0.0f, 0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    save("ShowZoom");
    EXPECT_TRUE(PostTest::quadrantsAre(PostTest::shownTexture(*m_destination, kSide), kSide,
                                       PostTest::kUprightQuadrants, 3));
}

}
