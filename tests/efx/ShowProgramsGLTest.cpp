// The sample show's own programs (show/glsl) in the effects that run them,
// over a picture of four quadrants: the colours the show's segments expect.
#include "PostEffectGLSupport.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using PostTest::Pixel;
using PostTest::pixelNear;

constexpr int kSide = 256;

std::string showProgram(const std::string& file)
{
    std::ifstream in(std::string(TAVRO_TEST_DATA_DIR) + "/../../../show/glsl/" + file, std::ios::binary);
    if (!in)
        throw std::runtime_error("no show program " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShowProgramsGL : public PostTest::Fixture {
protected:
    // The show's picture: red top left, green top right, blue bottom left,
    // yellow bottom right, its first row the top.
    void SetUp() override
    {
        PostTest::Fixture::SetUp();
        addTexture("quadrants", 64, 64, PostTest::makePixels(64, 64, [](int x, int y) {
                       const bool right = x >= 32;
                       if (y < 32)
                           return right ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
                       return right ? Pixel{255, 255, 0, 255} : Pixel{0, 0, 255, 255};
                   }));
        m_destination = new Rend::InternalTexture;
        m_destination->setName("result");
        m_destination->setSize(kSide, kSide, 8);
        Rend::TextureLibrary::instance()->add(m_destination);
    }
    // The destination as its t-flip shows it: (x, y) from the top left.
    Pixel shown(int x, int y) const
    {
        return PostTest::readTexture(*m_destination, kSide, kSide)[static_cast<std::size_t>((kSide - 1 - y) * kSide + x)];
    }
    void expectQuadrants(const Pixel& topLeft, const Pixel& topRight, const Pixel& bottomLeft,
                         const Pixel& bottomRight, int tolerance)
    {
        EXPECT_TRUE(pixelNear(shown(64, 64), topLeft, tolerance));
        EXPECT_TRUE(pixelNear(shown(192, 64), topRight, tolerance));
        EXPECT_TRUE(pixelNear(shown(64, 192), bottomLeft, tolerance));
        EXPECT_TRUE(pixelNear(shown(192, 192), bottomRight, tolerance));
    }
    Core::Ref<Rend::InternalTexture> m_destination;
};

TEST_F(ShowProgramsGL, BlurKeepsTheQuadrantCentres)
{
    PostTest::addProgram(renderer(), "blur.glsl", showProgram("blur.glsl"));
    Core::Ref<EFX::BlurEffect> effect(new EFX::BlurEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Iterations").setValue(2);
    PostTest::setString(*effect, "Source", "quadrants");
    PostTest::setString(*effect, "Destination", "result");
    effect->draw(renderer(), 0.0f);
    expectQuadrants({255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, 2);
    // The edge between red and green is spread over a few texels.
    const Pixel edge = shown(128, 64);
    EXPECT_GT(edge[0], 40);
    EXPECT_GT(edge[1], 40);
}

// Multiply 1.5 and Color 0.2 in the first pass: each centre gains 0.2 in
// its dark channels.
TEST_F(ShowProgramsGL, GlowBrightensAndTints)
{
    PostTest::addProgram(renderer(), "glow.glsl", showProgram("glow.glsl"));
    Core::Ref<EFX::GlowEffect> effect(new EFX::GlowEffect);
    PostTest::variable<Core::IntegerVariable>(*effect, "Iterations").setValue(2);
    PostTest::variable<Core::FloatVariable>(*effect, "Multiply").setValue(1.5f);
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({0.2f, 0.2f, 0.2f, 1.0f});
    PostTest::setString(*effect, "Source", "quadrants");
    PostTest::setString(*effect, "Destination", "result");
    effect->draw(renderer(), 0.0f);
    expectQuadrants({255, 51, 51, 255}, {51, 255, 51, 255}, {51, 51, 255, 255}, {255, 255, 51, 255}, 2);
}

// Posterize in two steps keeps full channels; Color (1, 0.5, 1, 1) halves green.
TEST_F(ShowProgramsGL, PosterizeOverThePicture)
{
    PostTest::addProgram(renderer(), "posterize.glsl", showProgram("posterize.glsl"));
    Core::Ref<EFX::PosterizeEffect> effect(new EFX::PosterizeEffect);
    PostTest::variable<Core::FloatVariable>(*effect, "PosterizeLevel").setValue(2.0f);
    PostTest::variable<Core::Vector4Variable>(*effect, "Color").setValue({1.0f, 0.5f, 1.0f, 1.0f});
    PostTest::setString(*effect, "Texture", "quadrants");
    clearTo(0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    // The screen pass puts the texture's first row at the bottom.
    EXPECT_TRUE(pixelNear(at(64, 64), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(at(192, 64), {0, 128, 0, 255}));
    EXPECT_TRUE(pixelNear(at(64, 192), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(at(192, 192), {255, 128, 0, 255}));
}

// The show's fixed-function segment: the picture as drawn on the screen
// copied into "frame", then zoom-blurred from there. The centres keep their
// colours, top and bottom exchanged: the first pass's flipped quad meets
// the t-flip of the internal texture, and the later passes keep what it
// drew.
TEST_F(ShowProgramsGL, RadialBlurOfACopyShowsItUpsideDown)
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
    canvas.put(kSide, kSide, PostTest::makePixels(kSide, kSide, [](int x, int y) {
                   const bool right = x >= kSide / 2;
                   if (y >= kSide / 2)
                       return right ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
                   return right ? Pixel{255, 255, 0, 255} : Pixel{0, 0, 255, 255};
               }));
    copy->draw(renderer(), 0.0f);
    canvas.clear(0.0f, 0.0f, 0.0f, 0.0f);
    effect->draw(renderer(), 0.0f);
    expectQuadrants({0, 0, 255, 132}, {255, 255, 0, 132}, {255, 0, 0, 132}, {0, 255, 0, 132}, 3);
}

}
