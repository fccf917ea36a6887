/*
 * Draws a text effect into a framebuffer and checks the pixels and the OpenGL state it leaves. The
 * fixture registers a font by name in the shared font library; a test sets the effect's variables,
 * calls initTree so that the font is found, renders and reads the target back. Expected pictures
 * come from drawing the font directly, or from an upright drawing of the same text mapped through
 * the placement under test. Other tests compare snapshots of the state from before and after a
 * render. The library and the OpenGL state outlast a single test, so what a test changes there has
 * to be put back.
 */
#include "EffectGLSupport.h"
#include "GLTestEnv.h"
#include "PlacementGeometry.h"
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
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using EffectGL::Box;
using EffectGL::Framebuffer;
using EffectGL::Pixel;

// The widths in kBoxCases hold for this face at kFontSize; another font or size needs them
// measured again.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 32.0f;
constexpr Pixel kBlack = {0, 0, 0, 255};

// "Text" of a kind that differs over time, as an envelope or a function
// would make it if the string kind had them.
class TimedText : public Core::StringVariable {
public:
    // The two texts differ in width and letters, so a picture tells which time was asked for. A
    // value of another kind is left as it is.
    void evaluate(float t, Core::Value* out) override
    {
        if (auto* text = dynamic_cast<Core::StringValue*>(out))
            text->setValue(t == 0.0f ? "HMH" : "II");
    }
};

class TextEffectGL : public ::testing::Test {
protected:
    // The font is in the library under its name before a test calls initTree, which is left to the
    // tests so that they can set variables first. Dithering is off because pictures are compared
    // pixel for pixel.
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
    // The effect lets go of its font before the library is destroyed, and the renderer goes after
    // both. Depth writes are turned on again because a test may end with them off, and a depth
    // clear in the next one would then write nothing.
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

    // The name must be that of a string variable the effect has. The cast is to a reference, so a
    // variable of another kind throws std::bad_cast instead of being passed over.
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

    // Clears to opaque black first, so a target can be used again for the next picture. Tests that
    // need another background clear and render by themselves.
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
        // Puts y = 0 at the top and 480 at the bottom whatever the size of the target, so on 1280
        // by 960 one unit is two pixels.
        glOrtho(0, 640, 480, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(x, y, 0.0f);
        m_font->begin();
        // Set after begin, so that this blending and colour are in force when the text is drawn,
        // whatever begin sets.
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then shows the row's name instead of its bytes.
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
    // Guards the numbers below: if the font measured differently, the odd widths might be lost and
    // the check of the half unit with them.
    ASSERT_EQ(width, c.width);

    // Width 101 gives a pen at 320 - 50 = 270, where exact halves would give 269.5: pixel columns
    // 540 and 539 here, but not a whole pixel apart at 640 by 480.
    Framebuffer target(1280, 960);
    const std::vector<Pixel> drawn = renderEffect(target);
    target.savePicture(std::string("TextEffect_") + c.name);
    // The first baseline one measured line (the size) below the box's top.
    const float baseline = c.y - static_cast<float>(height / 2) + kFontSize;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both pictures on a failure.
    EXPECT_TRUE(drawn == renderFontAt(target, c.text, c.x - static_cast<float>(width / 2), baseline));
    // For an even width both halves are the same, 32 for 64, and there is no wrong picture to tell
    // apart.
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
        // The effect serves the next position too, whose first picture must be upright.
        dynamic_cast<Core::FloatVariable&>(*m_effect->find("Angle")).setValue(0.0f);
        EXPECT_EQ(turned.right - turned.left, upright.right - upright.left);
        EXPECT_EQ(turned.bottom - turned.top, upright.bottom - upright.top);
        // The lit box need not be centred itself, as capitals do not fill the line. If it lies 4
        // below Position upright, it lies 4 above when turned, and the mean of the two centres is
        // Position.
        EXPECT_NEAR((upright.left + upright.right + turned.left + turned.right) / 4.0, x, 1.0);
        EXPECT_NEAR((upright.top + upright.bottom + turned.top + turned.bottom) / 4.0, y, 1.0);
    }
}

// Angle with unequal x and y Scale, where the order of the two shows: the
// text's own axes are scaled, then turned, about the box centre plus the
// pivot.
struct TurnedTextRow {
    const char* name;
    float angle;
    float scaleX;
    float scaleY;
    // The pivot is an offset from the centre of the box, not from its top left corner.
    float pivotX;
    float pivotY;
};

void PrintTo(const TurnedTextRow& r, std::ostream* out)
{
    TestSupport::describe(out, r.name, "angle", r.angle, "scale x", r.scaleX, "scale y", r.scaleY, "pivot x",
                          r.pivotX, "pivot y", r.pivotY);
}

const TurnedTextRow kTurnedTextRows[] = {
    {"Angle30Scale2By05", 30, 2, 0.5f, 0, 0},
    {"Angle90Scale2By05", 90, 2, 0.5f, 0, 0},
    {"AngleMinus45Scale05By2", -45, 0.5f, 2, 0, 0},
    // Near the box's bottom left corner.
    {"Angle30Scale2By05AboutAnOffCentrePivot", 30, 2, 0.5f, -60, 40},
};

// Bold strokes at this size stay many pixels thick at half scale, and the
// letters look different every way round.
const char* const kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kBoldSize = 96.0f;
const char* const kTurnedText = "LF";
// The upright text on a target of this many pixels a unit.
constexpr int kReferenceZoom = 2;
// Pixels nearer than this to a glyph's edge are not judged.
constexpr int kGlyphMargin = 3;

// The text drawn upright, read in its box's own frame.
struct UprightText {
    std::vector<Pixel> pixels;
    // Top left corner of the text's box in units of the virtual screen, not in pixels of the
    // picture.
    PlacementGeometry::Point boxOrigin;

    bool lit(const PlacementGeometry::Point& inBox) const
    {
        // Rounds down instead of towards zero, so a point just left of or above the screen becomes
        // -1 and is refused, not read as column or row 0. With the box at x = 270, a point 10.25
        // into it falls at 280.25 * 2 = 560.5, column 560.
        const double x = std::floor((boxOrigin.x + inBox.x) * kReferenceZoom);
        const double y = std::floor((boxOrigin.y + inBox.y) * kReferenceZoom);
        if (x < 0 || y < 0 || x >= 640 * kReferenceZoom || y >= 480 * kReferenceZoom)
            return false;
        // The range is checked before the casts, since a negative double has no defined value as
        // std::size_t. Half coverage or more counts as lit.
        return pixels[static_cast<std::size_t>(y) * (640 * kReferenceZoom) + static_cast<std::size_t>(x)][0] >= 128;
    }
};

constexpr int kLit = 1;
constexpr int kDark = 0;

// What a placement of the row puts at each pixel centre of a 640 by 480
// target: lit where every point within the margin falls on the upright
// text's glyphs, dark where none does.
PlacementGeometry::Expectation expectedGlyphs(const UprightText& upright, const TurnedTextRow& row,
                                              PlacementGeometry::Point boxPivot, PlacementGeometry::Order order)
{
    using PlacementGeometry::Point;
    // Goes backwards from the target to the text: a pixel becomes a point of the virtual screen,
    // then the placement is undone to give a point in the box. The row's pivot counts from the box
    // centre and the box frame from its top left, so boxPivot is added.
    const PlacementGeometry::Affine toBox =
        PlacementGeometry::placement(upright.boxOrigin, {static_cast<double>(row.pivotX) + boxPivot.x, static_cast<double>(row.pivotY) + boxPivot.y},
                                     {row.scaleX, row.scaleY}, row.angle, order)
            .inverse()
            .after(PlacementGeometry::virtualToPixels(640, 480).inverse());
    // The offsets in a disc of radius 3 pixels, 29 with the centre: (2, 2) is in, as 4 + 4 <= 9,
    // and (3, 1) is out. They are steps on the target, so the margin is the same on screen however
    // the row scales the text.
    std::vector<Point> around;
    for (int dy = -kGlyphMargin; dy <= kGlyphMargin; ++dy)
        for (int dx = -kGlyphMargin; dx <= kGlyphMargin; ++dx)
            if (dx * dx + dy * dy <= kGlyphMargin * kGlyphMargin)
                around.push_back({static_cast<double>(dx), static_cast<double>(dy)});
    // Holds upright by reference, so the result must not outlive it; the matrix and the offsets
    // are copied because they are locals here.
    return [&upright, toBox, around](const Point& centre) -> std::optional<int> {
        std::size_t lit = 0;
        for (const Point& d : around)
            lit += upright.lit(toBox.apply({centre.x + d.x, centre.y + d.y})) ? 1 : 0;
        if (lit == around.size())
            return kLit;
        if (lit == 0)
            return kDark;
        // Some points lit and some not means a glyph's edge is near, where smoothing may go either
        // way, so there is no expectation.
        return std::nullopt;
    };
}

class TextEffectGLTurnedAndScaled : public TextEffectGL, public ::testing::WithParamInterface<TurnedTextRow> {
protected:
    void SetUp() override
    {
        TextEffectGL::SetUp();
        m_bold = Core::Ref<Rend::Font>(new Rend::Font);
        m_bold->loadFromFile(kBold, kBoldSize);
        m_bold->setName("bold");
        Rend::FontLibrary::instance()->add(m_bold);
        setString("Font", "bold");
        setString("Text", kTurnedText);
    }
    void TearDown() override
    {
        TextEffectGL::TearDown();
        m_bold.reset();
    }

    Core::Ref<Rend::Font> m_bold;
};

TEST_P(TextEffectGLTurnedAndScaled, ScalesTheTextsOwnAxesThenTurns)
{
    const TurnedTextRow& row = GetParam();
    m_effect->initTree();
    ASSERT_EQ(m_effect->getFont().get(), m_bold.get());
    int width = 0;
    int height = 0;
    m_bold->getTextSize(kTurnedText, width, height);
    UprightText upright;
    // Whole halves by integer division, as the effect places its box; exact halves would put the
    // reference half a unit off for an odd size.
    upright.boxOrigin = {320.0 - width / 2, 240.0 - height / 2};
    {
        // Drawn before the row's angle, scale and pivot are set, since the expectation needs the
        // text unturned and unscaled. The block ends this framebuffer before the target is made.
        Framebuffer reference(640 * kReferenceZoom, 480 * kReferenceZoom);
        upright.pixels = renderEffect(reference);
        reference.savePicture("TextEffect_Upright");
    }

    dynamic_cast<Core::FloatVariable&>(*m_effect->find("Angle")).setValue(row.angle);
    setVector("Scale", row.scaleX, row.scaleY);
    setVector("PivotPoint", row.pivotX, row.pivotY);
    Framebuffer target(640, 480);
    const std::vector<Pixel> drawn = renderEffect(target);
    target.savePicture(std::string("TextEffect_TurnedAndScaled_") + row.name);

    const PlacementGeometry::Point boxPivot{static_cast<double>(width / 2), static_cast<double>(height / 2)};
    const auto expect = [&](PlacementGeometry::Order order) {
        return PlacementGeometry::expectOverGrid(640, 480, PlacementGeometry::gridStep(640, 480),
                                                 expectedGlyphs(upright, row, boxPivot, order));
    };
    // A row is of use only if the orders give different pictures. At 90 degrees with scale 2 by
    // 0.5, a unit along the text becomes 2 units down the screen when scaled first, but 0.5 when
    // turned first. At least 50 grid points must differ from each wrong order.
    const PlacementGeometry::ExpectedGrid right = expect(PlacementGeometry::Order::ScaleThenTurn);
    for (PlacementGeometry::Order wrong : PlacementGeometry::kWrongOrders)
        EXPECT_GE(PlacementGeometry::countDifferences(right, expect(wrong)), 50)
            << "too few pixels tell the drawing from one with " << PlacementGeometry::orderName(wrong);
    const PlacementGeometry::GridResult result = PlacementGeometry::compareGrid(
        drawn, right, [](int expected, const Pixel& p) { return (p[0] >= 128) == (expected == kLit); },
        [](int expected) { return std::string(expected == kLit ? "a glyph" : "the background"); });
    // Without this a grid with no judged pixel would pass, having found nothing wrong.
    EXPECT_GT(result.checked, 0);
    EXPECT_EQ(result.wrong, 0) << "of " << result.checked << " pixels judged:" << result.firstWrong;
}

INSTANTIATE_TEST_SUITE_P(Rows, TextEffectGLTurnedAndScaled, ::testing::ValuesIn(kTurnedTextRows),
                         TestSupport::CaseName());

TEST_F(TextEffectGL, TextShowsItsValueAtTimeZeroAllThrough)
{
    const Core::Ref<TimedText> timed(new TimedText);
    timed->setName("Text");
    // Takes the place of the effect's own "Text", as the variable put in further down does in
    // turn.
    m_effect->insert(timed);
    m_effect->initTree();
    Framebuffer target(640, 480);
    const std::vector<Pixel> later = renderEffect(target, 5.0f);

    const Core::Ref<Core::StringVariable> plain(new Core::StringVariable);
    plain->setName("Text");
    m_effect->insert(plain);
    plain->setValue("HMH");
    EXPECT_TRUE(later == renderEffect(target, 5.0f));
    // Shows that the equality above means something: the text of the later time does draw another
    // picture.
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
    // Cleared here and not by renderEffect, whose black would hide the difference: screen over
    // black gives the text colour itself.
    target.clear(0.5f, 0.5f, 0.5f, 1.0f);
    m_effect->render(*m_renderer, 0.0f);
    int brightest = 0;
    for (const Pixel& p : target.read())
        brightest = std::max(brightest, static_cast<int>(p[0]));
    // Screen gives 1 - 0.5 * 0.5 = 0.75, and 0.75 * 255 = 191.25. The brightest pixel is taken
    // because smoothed edges lie between that and the background's 128.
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

// Both are needed: an effect that simply switched everything off at its end would pass the first
// row and fail the second.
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
    // Matrices with known contents make a lost push or pop, or a load left behind, show in the
    // comparison.
    EffectGL::loadMarkerMatrices();
    const EffectGL::StateSnapshot before = EffectGL::StateSnapshot::take();
    m_effect->render(*m_renderer, 0.0f);
    const EffectGL::StateSnapshot after = EffectGL::StateSnapshot::take();
    // Turned off before the checks so that the row with them on does not leak into later tests.
    for (GLenum e : EffectGL::kEnables)
        EffectGL::setEnabled(e, false);
    for (std::size_t i = 0; i < EffectGL::kEnables.size(); ++i)
        EXPECT_EQ(after.enables[i], before.enables[i]) << EffectGL::enableName(EffectGL::kEnables[i]);
    // Not what it was before the render: depth writes were off, and the effect leaves them on. The
    // matrix mode is likewise a fixed one on return.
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
    // Values unlike those a drawing effect leaves behind. A render that ran partly, then tidied
    // up, would turn depth writes on and select the modelview matrix, and the comparison would
    // show it.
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
    // No initTree follows: the change of the variable itself must make the effect look the font up
    // again.
    setString("Font", "sans");
    EXPECT_EQ(m_effect->getFont().get(), m_font.get());
    m_effect->release();
    EXPECT_EQ(m_effect->getFont().get(), m_font.get());
}

}
