#include "EffectGLSupport.h"
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/TextEffect.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using EffectGL::Box;
using EffectGL::Framebuffer;
using EffectGL::Pixel;

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 32.0f;
constexpr Pixel kBlack = {0, 0, 0, 255};

// "Text" of a kind that differs over time, as an envelope or a function
// would make it if the string kind had them.
class TimedText : public Core::StringVariable {
public:
    void evaluate(float t, Core::Value* out) override
    {
        if (auto* text = dynamic_cast<Core::StringValue*>(out))
            text->setValue(t == 0.0f ? "HMH" : "II");
    }
};

class TextEffectGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_renderer.reset(new GLTest::TestRenderer);
        m_font = Core::Ref<Rend::Font>(new Rend::Font);
        m_font->loadFromFile(kSans, kFontSize);
        m_font->setName("sans");
        Rend::FontLibrary::instance()->add(m_font);
        m_effect = Core::Ref<EFX::TextEffect>(new EFX::TextEffect);
        setString("Font", "sans");
        setString("Text", "HH");
        glDisable(GL_DITHER);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
    void TearDown() override
    {
        m_effect.reset();
        Rend::FontLibrary::destroy();
        m_font.reset();
        m_renderer.reset();
        glEnable(GL_DITHER);
        glDepthMask(GL_TRUE);
        GLTest::checkError("text effect test");
    }

    void setString(const char* name, const std::string& value)
    {
        dynamic_cast<Core::StringVariable&>(*m_effect->find(name)).setValue(value);
    }
    void setVector(const char* name, float x, float y)
    {
        dynamic_cast<Core::Vector2Variable&>(*m_effect->find(name)).setValue(Math::Vector2(x, y));
    }
    void setColour(float r, float g, float b, float a)
    {
        dynamic_cast<Core::Vector4Variable&>(*m_effect->find("Color")).setValue(Math::Vector4(r, g, b, a));
    }

    std::vector<Pixel> renderEffect(Framebuffer& target, float t = 0.0f)
    {
        target.clear(0, 0, 0, 1);
        m_effect->render(*m_renderer, t);
        return target.read();
    }

    // The font itself drawn with its pen at (x, y) of the virtual screen, in
    // white and the effect's default mode ("src over").
    std::vector<Pixel> renderFontAt(Framebuffer& target, const std::string& text, float x, float y)
    {
        target.clear(0, 0, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 640, 480, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(x, y, 0.0f);
        m_font->begin();
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        m_font->drawText(0.0f, 0.0f, text);
        m_font->end();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glDepthMask(GL_TRUE);
        return target.read();
    }

    std::unique_ptr<GLTest::TestRenderer> m_renderer;
    Core::Ref<Rend::Font> m_font;
    Core::Ref<EFX::TextEffect> m_effect;
};

struct BoxCase {
    const char* name;
    const char* text;
    float x;
    float y;
    int width;
};

void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << c.name;
}

// Widths as DejaVu Sans measures at 32 pixels; the height is 32.
const BoxCase kBoxCases[] = {
    {"EvenWidth", "HH", 320, 240, 64},
    {"Width101ShiftsBy50", "HMH", 320, 240, 101},
    {"OddWidthElsewhere", "HMH", 100.25f, 400, 101},
    {"TwoLines", "HH\nHMH", 320, 240, 101},
};

class TextEffectGLBox : public TextEffectGL, public ::testing::WithParamInterface<BoxCase> {};

// On a target of two pixels a unit a half unit shows: the pen must stand at
// Position less the box's whole halves, not at the exact halves.
TEST_P(TextEffectGLBox, PenStandsAtPositionLessTheWholeHalvesOfTheBox)
{
    const BoxCase& c = GetParam();
    setString("Text", c.text);
    setVector("Position", c.x, c.y);
    m_effect->initTree();
    ASSERT_TRUE(m_effect->getFont());
    int width = 0;
    int height = 0;
    m_font->getTextSize(c.text, width, height);
    ASSERT_EQ(width, c.width);

    Framebuffer target(1280, 960);
    const std::vector<Pixel> drawn = renderEffect(target);
    target.savePicture(std::string("TextEffect_") + c.name);
    // The first baseline one measured line (the size) below the box's top.
    const float baseline = c.y - static_cast<float>(height / 2) + kFontSize;
    EXPECT_TRUE(drawn == renderFontAt(target, c.text, c.x - static_cast<float>(width / 2), baseline));
    if (width % 2 != 0) {
        EXPECT_FALSE(drawn == renderFontAt(target, c.text, c.x - static_cast<float>(width) / 2.0f, baseline));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextEffectGLBox, ::testing::ValuesIn(kBoxCases), TestSupport::CaseName());

// The glyphs stand on the box's bottom edge (the pen's baseline), so the lit
// pixels fill the box centred on Position: turned half round about its
// centre, the text's lit box mirrors about Position.
TEST_F(TextEffectGL, BoxIsCentredOnPositionAndTurnsAboutItsCentre)
{
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{320, 240}, {200, 100}}) {
        setVector("Position", x, y);
        m_effect->initTree();
        Framebuffer target(640, 480);
        renderEffect(target);
        const Box upright = target.litBox(kBlack);
        ASSERT_FALSE(upright.empty());
        // "HH" has no descender and equal side bearings.
        EXPECT_EQ(upright.bottom, static_cast<int>(y) + 16);
        EXPECT_NEAR((upright.left + upright.right) / 2.0, x, 1.0);

        dynamic_cast<Core::FloatVariable&>(*m_effect->find("Angle")).setValue(180.0f);
        renderEffect(target);
        target.savePicture("TextEffect_Turned_" + std::to_string(static_cast<int>(x)));
        const Box turned = target.litBox(kBlack);
        dynamic_cast<Core::FloatVariable&>(*m_effect->find("Angle")).setValue(0.0f);
        EXPECT_EQ(turned.right - turned.left, upright.right - upright.left);
        EXPECT_EQ(turned.bottom - turned.top, upright.bottom - upright.top);
        EXPECT_NEAR((upright.left + upright.right + turned.left + turned.right) / 4.0, x, 1.0);
        EXPECT_NEAR((upright.top + upright.bottom + turned.top + turned.bottom) / 4.0, y, 1.0);
    }
}

TEST_F(TextEffectGL, TextShowsItsValueAtTimeZeroAllThrough)
{
    const Core::Ref<TimedText> timed(new TimedText);
    timed->setName("Text");
    m_effect->insert(timed);
    m_effect->initTree();
    Framebuffer target(640, 480);
    const std::vector<Pixel> later = renderEffect(target, 5.0f);

    const Core::Ref<Core::StringVariable> plain(new Core::StringVariable);
    plain->setName("Text");
    m_effect->insert(plain);
    plain->setValue("HMH");
    EXPECT_TRUE(later == renderEffect(target, 5.0f));
    plain->setValue("II");
    EXPECT_FALSE(later == renderEffect(target, 5.0f));
}

// Screen of grey text on grey: 0.75 where the glyphs cover whole pixels; one
// draw of either pass would give 0.25 or 1.
TEST_F(TextEffectGL, TwoPassModeDrawsTheTextTwice)
{
    dynamic_cast<Core::EnumVariable&>(*m_effect->find("DrawMode")).selectByName("screen");
    setColour(0.5f, 0.5f, 0.5f, 1.0f);
    m_effect->initTree();
    ASSERT_EQ(m_effect->getDrawMode(), 6);
    Framebuffer target(640, 480);
    target.clear(0.5f, 0.5f, 0.5f, 1.0f);
    m_effect->render(*m_renderer, 0.0f);
    int brightest = 0;
    for (const Pixel& p : target.read())
        brightest = std::max(brightest, static_cast<int>(p[0]));
    EXPECT_NEAR(brightest, 191, 2);
}

struct EnableCase {
    const char* name;
    bool on;
};

void PrintTo(const EnableCase& c, std::ostream* out)
{
    *out << c.name;
}

const EnableCase kEnableCases[] = {{"AllOff", false}, {"AllOn", true}};

class TextEffectGLEnables : public TextEffectGL, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(TextEffectGLEnables, ComeBackAsTheyWereWithDepthWritesOn)
{
    m_effect->initTree();
    Framebuffer target(64, 48);
    target.clear(0, 0, 0, 1);
    for (GLenum e : EffectGL::kEnables)
        EffectGL::setEnabled(e, GetParam().on);
    glDepthMask(GL_FALSE);
    EffectGL::loadMarkerMatrices();
    const EffectGL::StateSnapshot before = EffectGL::StateSnapshot::take();
    m_effect->render(*m_renderer, 0.0f);
    const EffectGL::StateSnapshot after = EffectGL::StateSnapshot::take();
    for (GLenum e : EffectGL::kEnables)
        EffectGL::setEnabled(e, false);
    for (std::size_t i = 0; i < EffectGL::kEnables.size(); ++i)
        EXPECT_EQ(after.enables[i], before.enables[i]) << EffectGL::enableName(EffectGL::kEnables[i]);
    EXPECT_EQ(after.depthMask, GL_TRUE);
    EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
    EXPECT_EQ(after.projection, before.projection);
    EXPECT_EQ(after.modelview, before.modelview);
    EXPECT_EQ(after.stackDepths, before.stackDepths);
}

INSTANTIATE_TEST_SUITE_P(Before, TextEffectGLEnables, ::testing::ValuesIn(kEnableCases), TestSupport::CaseName());

struct MissingCase {
    const char* name;
    const char* font;
};

void PrintTo(const MissingCase& c, std::ostream* out)
{
    *out << c.name;
}

const MissingCase kMissingCases[] = {{"UnknownName", "serif"}, {"EmptyName", ""}};

class TextEffectGLMissing : public TextEffectGL, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(TextEffectGLMissing, FontDrawsNothingAndTouchesNoState)
{
    setString("Font", GetParam().font);
    m_effect->initTree();
    EXPECT_FALSE(m_effect->getFont());
    Framebuffer target(64, 48);
    target.clear(0, 0, 0, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    EffectGL::loadMarkerMatrices();
    glMatrixMode(GL_PROJECTION);
    const EffectGL::StateSnapshot before = EffectGL::StateSnapshot::take();
    m_effect->render(*m_renderer, 0.0f);
    EffectGL::expectSameState(before, EffectGL::StateSnapshot::take());
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    EXPECT_TRUE(target.litBox(kBlack).empty());
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextEffectGLMissing, ::testing::ValuesIn(kMissingCases), TestSupport::CaseName());

// A font named later reaches the effect at once; release keeps it.
TEST_F(TextEffectGL, FontChangeReinitialises)
{
    setString("Font", "serif");
    m_effect->initTree();
    EXPECT_FALSE(m_effect->getFont());
    setString("Font", "sans");
    EXPECT_EQ(m_effect->getFont().get(), m_font.get());
    m_effect->release();
    EXPECT_EQ(m_effect->getFont().get(), m_font.get());
}

}
