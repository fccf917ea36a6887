/*
 * Runs EFX::RenderTargetEffect against a live GL context and checks two things: which buffers its
 * clear touches, and where drawing lands after it. The tests set the effect's variables by name,
 * run it directly or as a child of a track through a GLTest::TestRenderer, then read pixels back
 * from GL and compare the renderer's own record of target and clear values. The fixture gives each
 * test a fresh renderer and known GL state. Reads of the window depend on framebuffer 0 being
 * bound, so the helper that reads an off-screen target binds 0 again before it returns.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/RenderTargetEffect.h"
#include "math/Vector2.h"
#include "math/Vector4.h"
#include "rend/Framebuffer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// What the window's buffers hold at one pixel.
struct Buffers {
    Pixel colour{};
    float depth = 0.0f;
    int stencil = 0;
};

// Reads from whichever framebuffer is bound, with y counted from the bottom as GL does. It shows
// the window only once the effect has switched back to it.
Buffers readWindow(int x, int y)
{
    Buffers b;
    b.colour = GLTest::readPixel(x, y);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &b.depth);
    GLubyte stencil = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    b.stencil = stencil;
    return b;
}

// The variable is found by its name at run time. The cast to a reference throws std::bad_cast if
// the variable has another type, so a mismatch fails the test instead of passing unnoticed.
void setColor(EFX::Node& effect, const char* name, const Math::Vector4& value)
{
    dynamic_cast<Core::Vector4Variable&>(*effect.find(name)).setValue(value);
}

void setTarget(EFX::RenderTargetEffect& effect, const std::string& name)
{
    dynamic_cast<Core::StringVariable&>(*effect.find("RenderTarget")).setValue(name);
}

// The item is chosen by its text, such as "color, depth", so the strings in the mask table must
// match the enum's item names exactly.
void setClearMask(EFX::RenderTargetEffect& effect, const std::string& item)
{
    dynamic_cast<Core::EnumVariable&>(*effect.find("ClearMask")).selectByName(item);
}

// A plain rectangle in a colour: no texture of that name exists.
Core::Ref<EFX::ImageEffect> rectangle(const Math::Vector4& colour, const Math::Vector2& position)
{
    Core::Ref<EFX::ImageEffect> image(new EFX::ImageEffect);
    setColor(*image, "Color", colour);
    dynamic_cast<Core::Vector2Variable&>(*image->find("Position")).setValue(position);
    return image;
}

// Depth goes through the depth buffer's own precision and may come back slightly off, so 0.75 is
// accepted from just above 0.749 to just below 0.751. A NaN compares false and is never near.
bool near(float a, float b)
{
    return a - b < 1e-3f && b - a < 1e-3f;
}

class RenderTargetEffectGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_renderer.reset(new GLTest::TestRenderer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        // Dithering could shift a colour by a step, and the tests compare colours exactly.
        glDisable(GL_DITHER);
        // glClear obeys the scissor box and the write masks, so a scissor or mask left by another
        // test would make fill and the effect's clear miss pixels or buffers.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
    }
    void TearDown() override
    {
        // The switch goes through the renderer, so it has to come before the reset. The error
        // check comes last and so also catches GL errors raised while the renderer is destroyed.
        m_renderer->setRenderTarget("screen");
        m_renderer.reset();
        glEnable(GL_DITHER);
        GLTest::checkError("render-target effect test");
    }

    // Clears every buffer of whatever is bound with GL alone, so the
    // renderer's clear values stay as they are.
    static void fill(float r, float g, float b, float a, float depth = 0.0f, int stencil = 0)
    {
        glClearColor(r, g, b, a);
        glClearDepth(depth);
        glClearStencil(stencil);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The colour at column x, row y from the top of an off-screen target.
    static Pixel readTarget(const Core::Ref<Rend::PBuffer>& target, int x, int y)
    {
        // Throws std::bad_cast if the target is not a framebuffer object, since only that kind has
        // a name to bind here.
        const auto& framebuffer = dynamic_cast<const Rend::Framebuffer&>(*target);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.getFramebufferName());
        // GL counts rows from the bottom: row 8 of a 64 pixel high target is read at y = 55.
        const Pixel p = GLTest::readPixel(x, target->getHeight() - 1 - y);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return p;
    }

    std::unique_ptr<GLTest::TestRenderer> m_renderer;
};

struct MaskCase {
    const char* name;
    const char* item;
    bool colour;
    bool depth;
    bool stencil;
};

void PrintTo(const MaskCase& c, std::ostream* out)
{
    *out << c.name;
}

// All eight combinations of the three flags, so a buffer cleared by mistake shows up whatever else
// is selected.
const MaskCase kMaskCases[] = {
    {"None", "(none)", false, false, false},
    {"Color", "color", true, false, false},
    {"Depth", "depth", false, true, false},
    {"Stencil", "stencil", false, false, true},
    {"ColorDepth", "color, depth", true, true, false},
    {"ColorStencil", "color, stencil", true, false, true},
    {"DepthStencil", "depth, stencil", false, true, true},
    {"ColorDepthStencil", "color, depth, stencil", true, true, true},
};

class RenderTargetEffectGLMask : public RenderTargetEffectGL,
                                 public ::testing::WithParamInterface<MaskCase> {};

// On the window, every frame the effect is active: the buffers of the mask
// take the effect's values, the others keep theirs. The clear values stay the
// renderer's after it; "(none)" touches none of them.
TEST_P(RenderTargetEffectGLMask, ClearsTheSelectedBuffersOfTheWindow)
{
    const MaskCase& c = GetParam();
    const Math::Vector4 colour(0.4f, 0.6f, 0.8f, 1.0f);
    const Math::Vector4 accum(0.1f, 0.2f, 0.3f, 0.4f);
    const Core::Ref<EFX::RenderTargetEffect> effect(new EFX::RenderTargetEffect);
    setColor(*effect, "Color", colour);
    setColor(*effect, "Accum", accum);
    dynamic_cast<Core::FloatVariable&>(*effect->find("Depth")).setValue(0.75f);
    dynamic_cast<Core::IntegerVariable&>(*effect->find("Stencil")).setValue(9);
    setClearMask(*effect, c.item);
    effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    // Initialised twice, so the expectations below must also hold for an effect that has been set
    // up again.
    effect->initTree();
    effect->initTree();

    const Math::Vector4 oldColour(0.2f, 0.2f, 0.2f, 1.0f);
    m_renderer->setClearColor(oldColour.x, oldColour.y, oldColour.z, oldColour.w);
    m_renderer->setClearDepth(0.25f);
    m_renderer->setClearStencil(3);
    m_renderer->setClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
    // Channels are the floats times 255: 0.2 gives 51, and 0.4, 0.6 and 0.8 give 102, 153 and 204.
    const Pixel oldPixel = {51, 51, 51, 255};
    const Pixel newPixel = {102, 153, 204, 255};

    for (float t : {0.0f, 5.0f}) {
        SCOPED_TRACE(t);
        // Puts the old contents back for each frame. Without it the second frame would find the
        // first one's values and pass even if the effect cleared only once.
        fill(0.2f, 0.2f, 0.2f, 1.0f, 0.25f, 3);
        effect->render(*m_renderer, t);
        EXPECT_EQ(m_renderer->getRenderTargetName(), "");
        const Buffers b = readWindow(17, 23);
        EXPECT_EQ(b.colour, c.colour ? newPixel : oldPixel);
        EXPECT_TRUE(near(b.depth, c.depth ? 0.75f : 0.25f)) << b.depth;
        EXPECT_EQ(b.stencil, c.stencil ? 9 : 3);

        // With any buffer selected, all the clear values reach the renderer, not just those of the
        // selected buffers. For "depth" alone the pixel stays 51 while the clear colour's x
        // becomes 0.4.
        const bool set = c.colour || c.depth || c.stencil;
        const Math::Vector4& clearColour = m_renderer->getClearColor();
        const Math::Vector4& expectedColour = set ? colour : oldColour;
        EXPECT_EQ(clearColour.x, expectedColour.x);
        EXPECT_EQ(clearColour.w, expectedColour.w);
        EXPECT_EQ(m_renderer->getClearDepth(), set ? 0.75f : 0.25f);
        EXPECT_EQ(m_renderer->getClearStencil(), set ? 9 : 3);
        // Handed on, though no item clears the accumulation buffer.
        EXPECT_EQ(m_renderer->getClearAccum().y, set ? accum.y : 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Items, RenderTargetEffectGLMask, ::testing::ValuesIn(kMaskCases),
                         TestSupport::CaseName());

// The first switches to the off-screen target and clears it blue; the white
// rectangle after it lands there; the second switches back, and the red
// rectangle after that lands on the window.
TEST_F(RenderTargetEffectGL, EffectsBetweenTwoSwitchesDrawIntoTheTarget)
{
    const Core::Ref<Rend::PBuffer> target = m_renderer->createRenderTarget("offscreen", 64, 64, false);
    ASSERT_TRUE(target);
    ASSERT_TRUE(GLEW_EXT_framebuffer_object);
    target->begin();
    fill(0, 0, 0, 1);
    target->end();
    // Both surfaces start black, so blue, white or red found later can only come from the track.
    fill(0, 0, 0, 1);

    const Core::Ref<EFX::RenderTargetEffect> toTarget(new EFX::RenderTargetEffect);
    setTarget(*toTarget, "offscreen");
    setClearMask(*toTarget, "color");
    setColor(*toTarget, "Color", Math::Vector4(0, 0, 1, 1));
    const Core::Ref<EFX::RenderTargetEffect> toScreen(new EFX::RenderTargetEffect);
    // The switch back clears nothing, so the window keeps its black wherever the red rectangle
    // does not reach.
    setClearMask(*toScreen, "(none)");
    // The whole default rectangle, and the top left quarter of the screen.
    const Core::Ref<EFX::ImageEffect> white = rectangle(Math::Vector4(1, 1, 1, 1), Math::Vector2(320, 240));
    const Core::Ref<EFX::ImageEffect> red = rectangle(Math::Vector4(1, 0, 0, 1), Math::Vector2(160, 120));

    const Core::Ref<EFX::Track> track(new EFX::Track);
    // The order matters: each rectangle is drawn into whatever target the switch before it
    // selected.
    for (const Core::Ref<EFX::Node>& node : std::vector<Core::Ref<EFX::Node>>{toTarget, white, toScreen, red}) {
        node->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        track->addChild(node);
    }
    track->initTree();
    track->initTree();

    // The second frame starts from the state the first one left, so the track must switch away and
    // back again each time.
    for (float t : {1.0f, 2.0f}) {
        SCOPED_TRACE(t);
        track->render(*m_renderer, t);
        EXPECT_EQ(m_renderer->getRenderTargetName(), "");
        const Pixel black = {0, 0, 0, 255};
        const Pixel blue = {0, 0, 255, 255};
        const Pixel whitePixel = {255, 255, 255, 255};
        const Pixel redPixel = {255, 0, 0, 255};
        // White covers the middle of the target only; the points near two opposite corners still
        // show the blue of the clear.
        EXPECT_EQ(readTarget(target, 32, 32), whitePixel);
        EXPECT_EQ(readTarget(target, 8, 8), blue);
        EXPECT_EQ(readTarget(target, 56, 56), blue);
        // Window rows from the top: y = 255 - row.
        EXPECT_EQ(GLTest::readPixel(32, 255 - 32), redPixel);
        EXPECT_EQ(GLTest::readPixel(160, 255 - 160), black);
        // Far from the red rectangle, this would be blue if the first effect's clear had hit the
        // window.
        EXPECT_EQ(GLTest::readPixel(250, 255 - 250), black);
    }
}

struct NameCase {
    const char* name;
    const char* target;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenderTargetEffectGLUnknown : public RenderTargetEffectGL,
                                    public ::testing::WithParamInterface<NameCase> {};

// Drawing leaves the off-screen target, and the clear goes to the window.
TEST_P(RenderTargetEffectGLUnknown, NameClearsTheWindow)
{
    const Core::Ref<Rend::PBuffer> target = m_renderer->createRenderTarget("offscreen", 64, 64, false);
    ASSERT_TRUE(target);
    fill(0, 0, 0, 1);
    m_renderer->setRenderTarget("offscreen");
    ASSERT_EQ(m_renderer->getRenderTargetName(), "offscreen");
    // Goes into the off-screen target, which is current now. Black, blue and green then tell an
    // untouched window, an untouched target and the effect's clear apart.
    fill(0, 0, 1, 1);

    const Core::Ref<EFX::RenderTargetEffect> effect(new EFX::RenderTargetEffect);
    setTarget(*effect, GetParam().target);
    setClearMask(*effect, "color");
    setColor(*effect, "Color", Math::Vector4(0, 1, 0, 1));
    effect->initTree();
    // Calls draw directly, so no time range is needed, unlike the tests that go through render.
    effect->draw(*m_renderer, 0.0f);

    EXPECT_EQ(m_renderer->getRenderTargetName(), "");
    EXPECT_EQ(GLTest::readPixel(100, 100), (Pixel{0, 255, 0, 255}));
    // Still blue, so the effect left the old target before it cleared.
    EXPECT_EQ(readTarget(target, 10, 10), (Pixel{0, 0, 255, 255}));
}

const NameCase kNameCases[] = {{"Unknown", "nowhere"}, {"Empty", ""}};

INSTANTIATE_TEST_SUITE_P(Names, RenderTargetEffectGLUnknown, ::testing::ValuesIn(kNameCases),
                         TestSupport::CaseName());

}
