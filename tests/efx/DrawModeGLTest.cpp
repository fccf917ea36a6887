#include "EffectTestSupport.h"
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "PixelTexture.h"
#include "params/Variable.h"
#include "efx/Effect.h"
#include "img/Image.h"
#include "rend/TextureImage.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Colour = std::array<float, 4>;

struct Blend {
    GLenum source;
    GLenum destination;
    GLenum equation;
};

struct ModeRow {
    const char* name;
    Blend first;
    bool twoPasses;
    // Used only where twoPasses is set and the mode has one.
    bool hasSecond;
    Blend second;
    // The blend takes the source premultiplied by its alpha.
    bool premultiplied = false;
};

constexpr Blend kNoBlend{GL_ZERO, GL_ZERO, GL_FUNC_ADD};

// The drawing modes as the player documents them, independent of the code's
// own tables.
const ModeRow kModes[] = {
    {"src", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend},
    {"src over", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend, true},
    {"dst over", {GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_FUNC_ADD}, false, false, kNoBlend},
    {"src in", {GL_DST_ALPHA, GL_ZERO, GL_FUNC_ADD}, false, false, kNoBlend},
    {"dst in", {GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend},
    {"multiply", {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend, true},
    {"screen", {GL_DST_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, true, true,
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    {"darken", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_MIN}, false, false, kNoBlend},
    {"lighten", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_MAX}, false, false, kNoBlend},
    {"additive", {GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD}, false, false, kNoBlend},
    {"subtractive", {GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, false, false, kNoBlend},
    {"invert", {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD}, false, false,
     kNoBlend},
    {"inverse subtract", {GL_ONE, GL_SRC_ALPHA, GL_FUNC_REVERSE_SUBTRACT}, false, false, kNoBlend},
    {"opaque", {GL_SRC_ALPHA, GL_ZERO, GL_FUNC_ADD}, false, false, kNoBlend},
    {"dst", {GL_ZERO, GL_ONE, GL_FUNC_ADD}, false, false, kNoBlend},
    {"src out", {GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_FUNC_ADD}, false, false, kNoBlend},
    {"dst out", {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend},
    {"src atop", {GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend, true},
    {"dst atop", {GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend},
    {"xor", {GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false, false, kNoBlend, true},
    {"overlay", {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}, true, true,
     {GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}},
    {"color dodge", {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}, true, true, {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}},
    {"color burn", {GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, true, true,
     {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {"hard light", {GL_DST_COLOR, GL_SRC_COLOR, GL_FUNC_ADD}, true, true,
     {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD}},
    {"soft light", {GL_DST_COLOR, GL_DST_COLOR, GL_FUNC_ADD}, true, true, {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {"difference", {GL_ONE, GL_ONE, GL_FUNC_SUBTRACT}, false, false, kNoBlend},
    {"exclusion", {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_REVERSE_SUBTRACT}, true,
     true, {GL_ONE, GL_ONE, GL_FUNC_ADD}},
};
static_assert(sizeof kModes / sizeof kModes[0] == EFX::kDrawModeCount);

float quantise(float v)
{
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

Colour quantise(const Colour& c)
{
    return {quantise(c[0]), quantise(c[1]), quantise(c[2]), quantise(c[3])};
}

Colour premultiplied(const Colour& c)
{
    return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
}

float factor(GLenum f, const Colour& s, const Colour& d, std::size_t channel)
{
    switch (f) {
    case GL_ZERO: return 0.0f;
    case GL_ONE: return 1.0f;
    case GL_SRC_COLOR: return s[channel];
    case GL_ONE_MINUS_SRC_COLOR: return 1.0f - s[channel];
    case GL_SRC_ALPHA: return s[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1.0f - s[3];
    case GL_DST_ALPHA: return d[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1.0f - d[3];
    case GL_DST_COLOR: return d[channel];
    case GL_ONE_MINUS_DST_COLOR: return 1.0f - d[channel];
    default: ADD_FAILURE() << "factor " << f; return 0.0f;
    }
}

// One draw of s over d under the setting, into an 8-bit target.
Colour blend(const Blend& b, const Colour& s, const Colour& d)
{
    Colour out{};
    for (std::size_t c = 0; c < 4; ++c) {
        const float sf = s[c] * factor(b.source, s, d, c);
        const float df = d[c] * factor(b.destination, s, d, c);
        float v = 0.0f;
        switch (b.equation) {
        case GL_FUNC_ADD: v = sf + df; break;
        case GL_FUNC_SUBTRACT: v = sf - df; break;
        case GL_FUNC_REVERSE_SUBTRACT: v = df - sf; break;
        case GL_MIN: v = std::min(s[c], d[c]); break;
        case GL_MAX: v = std::max(s[c], d[c]); break;
        default: ADD_FAILURE() << "equation " << b.equation; break;
        }
        out[c] = v;
    }
    return quantise(out);
}

// Draws a quad over the whole target in the effect's mode, counting draws:
// of the colour, or of the texture's texels one a pixel when there is one,
// or of the colour modulated by the texture bound through the renderer.
class QuadEffect : public EFX::Effect {
public:
    void init() override { initDrawMode(); }
    void release() override {}
    void draw(Rend::Renderer& renderer, float) override
    {
        if (texture != 0) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        }
        if (bound) {
            renderer.bindTexture(0, bound);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        drawInMode(getDrawMode(), [this] {
            ++draws;
            glColor4f(colour[0], colour[1], colour[2], colour[3]);
            glBegin(GL_QUADS);
            glTexCoord2f(0.0f, 0.0f);
            glVertex2f(-1.0f, -1.0f);
            glTexCoord2f(1.0f, 0.0f);
            glVertex2f(1.0f, -1.0f);
            glTexCoord2f(1.0f, 1.0f);
            glVertex2f(1.0f, 1.0f);
            glTexCoord2f(0.0f, 1.0f);
            glVertex2f(-1.0f, 1.0f);
            glEnd();
        });
        if (texture != 0) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        if (bound)
            renderer.unbindTexture(0, bound);
    }

    Colour colour{};
    GLuint texture = 0;
    Core::Ref<Rend::Texture> bound;
    int draws = 0;
};

// One pixel for each of the 256 by 256 pairs of 8-bit values.
constexpr int kSize = 256;

// An RGBA8 framebuffer object, so destination alpha is stored, bound for
// the test's life, with the fixed-function state the blend tests assume.
class DrawModeGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GLEW_EXT_blend_minmax && GLEW_EXT_blend_subtract)
            << "the driver lacks the blend equation extensions";
        ASSERT_TRUE(glGenFramebuffers != nullptr);
        m_minMax = __GLEW_EXT_blend_minmax;
        m_subtract = __GLEW_EXT_blend_subtract;
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        ASSERT_EQ(GLTest::getInteger(GL_ALPHA_BITS), 8);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DITHER);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        resetBlend();
        m_effect = Core::Ref<QuadEffect>(new QuadEffect);
    }

    void TearDown() override
    {
        __GLEW_EXT_blend_minmax = m_minMax;
        __GLEW_EXT_blend_subtract = m_subtract;
        resetBlend();
        glEnable(GL_DITHER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_colour);
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        GLTest::checkError("draw mode test");
    }

    static void resetBlend()
    {
        glDisable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
    }

    // Clears to the destination, renders the effect, reads the middle.
    Colour drawOver(const Colour& source, const Colour& destination)
    {
        glClearColor(destination[0], destination[1], destination[2], destination[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        m_effect->colour = source;
        m_effect->draws = 0;
        m_effect->render(m_renderer, 0.0f);
        const auto pixel = GLTest::readPixel(kSize / 2, kSize / 2);
        return {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f};
    }

    static void expectBlendReset()
    {
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC_RGB), GL_ONE);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST_RGB), GL_ZERO);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC_ALPHA), GL_ONE);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST_ALPHA), GL_ZERO);
    }

    // The premultiplying stage's unit as GL starts it, and the active unit
    // the one the caller had: what is drawn after the effect is not
    // premultiplied, and a texture the caller binds goes where it meant.
    void expectStageOff(GLenum active = GL_TEXTURE0)
    {
        // Each environment setting the stage may change, with GL's initial value.
        struct Setting {
            GLenum name;
            GLint initial;
        };
        static const Setting kInitial[] = {
            {GL_TEXTURE_ENV_MODE, GL_MODULATE}, {GL_COMBINE_RGB, GL_MODULATE},   {GL_COMBINE_ALPHA, GL_MODULATE},
            {GL_SOURCE0_RGB, GL_TEXTURE},       {GL_SOURCE1_RGB, GL_PREVIOUS},   {GL_OPERAND0_RGB, GL_SRC_COLOR},
            {GL_OPERAND1_RGB, GL_SRC_COLOR},    {GL_SOURCE0_ALPHA, GL_TEXTURE},  {GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
            {GL_RGB_SCALE, 1},                  {GL_ALPHA_SCALE, 1},
        };
        EXPECT_FALSE(m_renderer.isPremultiplying());
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(active));
        const int unit = m_renderer.getPremultiplyingUnit();
        ASSERT_GE(unit, 1) << "the context gives no unit for the premultiplying stage";
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        for (const Setting& setting : kInitial) {
            GLint value = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, setting.name, &value);
            EXPECT_EQ(value, setting.initial) << "environment setting 0x" << std::hex << setting.name;
        }
        EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), 0);
        glActiveTexture(active);
    }

    GLTest::TestRenderer m_renderer;
    Core::Ref<QuadEffect> m_effect;

private:
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLboolean m_minMax = GL_FALSE;
    GLboolean m_subtract = GL_FALSE;
};

void expectNear(const Colour& actual, const Colour& expected, const std::string& what)
{
    constexpr float kTolerance = 2.0f / 255.0f;
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], kTolerance) << what << ", channel " << c;
}

struct ColourPair {
    Colour source;
    Colour destination;
};

// Source alpha 0.5 throughout; destinations of several alphas, so the
// destination-alpha factors show.
const ColourPair kPairs[] = {
    {{0.8f, 0.4f, 0.2f, 0.5f}, {0.2f, 0.6f, 0.9f, 1.0f}},
    {{0.25f, 0.75f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {{1.0f, 0.0f, 0.6f, 0.5f}, {0.0f, 1.0f, 0.3f, 0.25f}},
};

struct ModeCase {
    std::int32_t mode;
    std::size_t pair;
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << "mode " << c.mode << " pair " << c.pair;
}

std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases;
    for (std::int32_t mode = 0; mode < EFX::kDrawModeCount; ++mode)
        for (std::size_t pair = 0; pair < std::size(kPairs); ++pair)
            cases.push_back({mode, pair});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<ModeCase>& param)
{
    std::string name = std::to_string(param.param.mode) + "_";
    bool upper = false;
    for (const char* p = kModes[param.param.mode].name; *p; ++p) {
        if (*p == ' ') {
            upper = true;
            continue;
        }
        name.push_back(upper ? static_cast<char>(std::toupper(*p)) : *p);
        upper = false;
    }
    return name + "_Pair" + std::to_string(param.param.pair);
}

class DrawModeGLEach : public DrawModeGL, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DrawModeGLEach, BlendsAsItsSettingsThenResets)
{
    const ModeCase& c = GetParam();
    const ModeRow& row = kModes[c.mode];
    const ColourPair& pair = kPairs[c.pair];
    dynamic_cast<Core::EnumVariable&>(*m_effect->find("DrawMode")).selectByValue(c.mode);
    m_effect->init();
    ASSERT_EQ(m_effect->getDrawMode(), c.mode);

    const Colour straight = quantise(pair.source);
    const Colour source = row.premultiplied ? premultiplied(straight) : straight;
    const Colour destination = quantise(pair.destination);
    Colour expected = blend(row.first, source, destination);
    if (row.twoPasses)
        expected = blend(row.hasSecond ? row.second : row.first, source, expected);

    const Colour actual = drawOver(pair.source, pair.destination);
    expectNear(actual, expected, row.name);
    EXPECT_EQ(m_effect->draws, row.twoPasses ? 2 : 1);
    expectBlendReset();
    expectStageOff();
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawModeGLEach,
                         ::testing::ValuesIn(modeCases()), caseName);

// The modes that blend premultiplied colour, each as its formula reads on a
// straight colour s of alpha a over a destination d of alpha da.
struct PremultipliedMode {
    const char* name;
    std::int32_t mode;
    float (*colour)(float s, float a, float d, float da);
    float (*alpha)(float a, float da);
};

const PremultipliedMode kPremultipliedModes[] = {
    {"SrcOver", 1, [](float s, float a, float d, float) { return s * a + d * (1.0f - a); },
     [](float a, float da) { return a + da * (1.0f - a); }},
    {"Multiply", 5, [](float s, float a, float d, float) { return s * a * d + d * (1.0f - a); },
     [](float, float da) { return da; }},
    {"SrcAtop", 17, [](float s, float a, float d, float da) { return s * a * da + d * (1.0f - a); },
     [](float, float da) { return da; }},
    {"Xor", 19, [](float s, float a, float d, float da) { return s * a * (1.0f - da) + d * (1.0f - a); },
     [](float a, float da) { return a * (1.0f - da) + da * (1.0f - a); }},
};

struct PremultipliedCase {
    std::size_t mode;
    float alpha;
    // Of the grey backdrop: the screen's 1, or a target's 0.5, where the
    // destination-alpha factors show.
    float backdropAlpha;
};

void PrintTo(const PremultipliedCase& c, std::ostream* out)
{
    *out << kPremultipliedModes[c.mode].name << " at alpha " << c.alpha << " over alpha " << c.backdropAlpha;
}

std::vector<PremultipliedCase> premultipliedCases()
{
    std::vector<PremultipliedCase> cases;
    for (std::size_t mode = 0; mode < std::size(kPremultipliedModes); ++mode)
        for (float alpha : {0.0f, 0.5f})
            for (float backdropAlpha : {1.0f, 0.5f})
                cases.push_back({mode, alpha, backdropAlpha});
    return cases;
}

std::string premultipliedName(const ::testing::TestParamInfo<PremultipliedCase>& param)
{
    return std::string(kPremultipliedModes[param.param.mode].name) + "_Alpha" +
           std::to_string(static_cast<int>(param.param.alpha * 100.0f)) + "_OverAlpha" +
           std::to_string(static_cast<int>(param.param.backdropAlpha * 100.0f));
}

// The screen's grey, 64 of 255, opaque.
const Colour kGrey{64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f};

class DrawModeGLPremultiplied : public DrawModeGL, public ::testing::WithParamInterface<PremultipliedCase> {};

// A straight colour fades by its alpha, to nothing at alpha 0, whichever of
// the modes draws it.
TEST_P(DrawModeGLPremultiplied, StraightColourFollowsTheModesFormula)
{
    const PremultipliedMode& row = kPremultipliedModes[GetParam().mode];
    const float a = GetParam().alpha;
    m_effect->setDrawMode(row.mode);
    const Colour source = quantise({0.8f, 0.4f, 0.2f, a});
    const Colour backdrop = quantise({kGrey[0], kGrey[1], kGrey[2], GetParam().backdropAlpha});
    Colour expected{};
    for (std::size_t c = 0; c < 3; ++c)
        expected[c] = quantise(row.colour(source[c], a, backdrop[c], backdrop[3]));
    expected[3] = quantise(row.alpha(a, backdrop[3]));
    expectNear(drawOver(source, backdrop), expected, row.name);
    expectBlendReset();
    expectStageOff();
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawModeGLPremultiplied, ::testing::ValuesIn(premultipliedCases()),
                         premultipliedName);

// The texel a quad is modulated by, through the renderer's unit 0: an
// image's (straight alpha) or one the card drew (premultiplied).
struct TexelCase {
    const char* name;
    bool image;
    std::array<std::uint8_t, 4> texel;
    float alpha;
};

void PrintTo(const TexelCase& c, std::ostream* out)
{
    *out << c.name;
}

const TexelCase kTexelCases[] = {
    {"ClearImageTexel", true, {255, 255, 255, 0}, 1.0f},
    {"HalfImageTexelAtHalfAlpha", true, {200, 100, 50, 128}, 0.5f},
    {"ClearImageTexelAtHalfAlpha", true, {255, 255, 255, 0}, 0.5f},
    {"HalfDrawnTexelAtHalfAlpha", false, {100, 50, 25, 128}, 0.5f},
    {"OpaqueDrawnTexelAtAlphaZero", false, {200, 200, 200, 255}, 0.0f},
};

Core::Ref<Rend::Texture> texelTexture(const TexelCase& c)
{
    const std::vector<std::uint8_t> bytes(c.texel.begin(), c.texel.end());
    if (!c.image)
        return Core::Ref<Rend::Texture>(new EffectTest::PixelTexture("drawn", 1, 1, bytes));
    Core::Ref<Img::Image2D> picture(new Img::Image2D);
    if (!picture->allocate(1, 1, Img::PixelFormat::RGBA))
        return {};
    std::copy(bytes.begin(), bytes.end(), picture->getData());
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(picture);
    return Core::Ref<Rend::Texture>(texture.get());
}

class DrawModeGLTexel : public DrawModeGL, public ::testing::WithParamInterface<TexelCase> {};

// In "src over" a straight texel is premultiplied with the colour, so a
// transparent one adds nothing; a drawn texel keeps its premultiplied colour
// and only the colour's alpha scales it.
TEST_P(DrawModeGLTexel, SrcOverPremultipliesOnlyStraightTexels)
{
    const TexelCase& c = GetParam();
    m_effect->bound = texelTexture(c);
    ASSERT_TRUE(m_effect->bound);
    m_effect->setDrawMode(1);
    Colour texel{};
    for (std::size_t i = 0; i < 4; ++i)
        texel[i] = c.texel[i] / 255.0f;
    const float a = texel[3] * c.alpha;
    Colour expected{};
    for (std::size_t i = 0; i < 3; ++i)
        expected[i] = quantise(texel[i] * (c.image ? a : c.alpha) + kGrey[i] * (1.0f - a));
    expected[3] = quantise(a + kGrey[3] * (1.0f - a));
    expectNear(drawOver({1.0f, 1.0f, 1.0f, c.alpha}, kGrey), expected, c.name);
    expectStageOff();
    m_effect->bound.reset();
}

INSTANTIATE_TEST_SUITE_P(Texels, DrawModeGLTexel, ::testing::ValuesIn(kTexelCases), TestSupport::CaseName());

// The unit a caller had active when it set a drawing mode.
struct ActiveUnitCase {
    const char* name;
    // -1: the stage's own unit.
    int unit;
};

void PrintTo(const ActiveUnitCase& c, std::ostream* out)
{
    *out << c.name;
}

const ActiveUnitCase kActiveUnitCases[] = {
    {"Unit1", 1},
    {"Unit3", 3},
    {"TheStagesOwnUnit", -1},
    {"AUnitPastTheRenderers", Rend::Renderer::kTextureUnits + 1},
};

class DrawModeGLActiveUnit : public DrawModeGL, public ::testing::WithParamInterface<ActiveUnitCase> {};

// Every mode, whether it premultiplies or not, leaves the caller's active
// unit active, while the stage is on and after it.
TEST_P(DrawModeGLActiveUnit, EveryModePutsBackTheActiveUnit)
{
    const ActiveUnitCase& c = GetParam();
    const int stage = m_renderer.getPremultiplyingUnit();
    ASSERT_GE(stage, 1);
    const int unit = c.unit < 0 ? stage : c.unit;
    ASSERT_LT(unit, GLTest::getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    const GLenum active = GL_TEXTURE0 + static_cast<GLenum>(unit);
    for (std::int32_t mode = 0; mode < EFX::kDrawModeCount; ++mode) {
        SCOPED_TRACE(kModes[mode].name);
        m_renderer.selectTextureUnit(unit);
        EFX::Node::beginBlend(mode);
        EXPECT_EQ(m_renderer.isPremultiplying(), EFX::Node::blendsPremultiplied(mode));
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(active)) << "after beginBlend";
        EFX::Node::endBlend(mode);
        expectBlendReset();
        expectStageOff(active);
    }
    m_renderer.selectTextureUnit(0);
}

INSTANTIATE_TEST_SUITE_P(Callers, DrawModeGLActiveUnit, ::testing::ValuesIn(kActiveUnitCases),
                         TestSupport::CaseName());

// The unit the stage puts back is the one the renderer selected last: it
// does not ask GL, so a unit selected behind its back, as nothing of the
// player's does, is not the one it finds.
TEST_F(DrawModeGL, TheStagePutsBackTheUnitTheRendererSelected)
{
    m_renderer.selectTextureUnit(2);
    glActiveTexture(GL_TEXTURE5);
    EFX::Node::beginBlend(1);
    ASSERT_TRUE(m_renderer.isPremultiplying());
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2) << "after beginBlend";
    glActiveTexture(GL_TEXTURE5);
    EFX::Node::endBlend(1);
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2) << "after endBlend";
    EXPECT_EQ(m_renderer.getActiveTextureUnit(), 2);
    m_renderer.selectTextureUnit(0);
}

// A texture bound on the stage's unit, as a program's sampler may be, takes
// the unit: the stage ends, and the stage does not begin over it.
TEST_F(DrawModeGL, ATextureOnTheStagesUnitEndsTheStage)
{
    const int unit = m_renderer.getPremultiplyingUnit();
    ASSERT_GE(unit, 1);
    const Core::Ref<Rend::Texture> texture(new EffectTest::PixelTexture("own", 1, 1, {10, 20, 30, 255}));
    EFX::Node::beginBlend(1);
    ASSERT_TRUE(m_renderer.isPremultiplying());
    m_renderer.bindTexture(unit, texture);
    EXPECT_FALSE(m_renderer.isPremultiplying());
    m_renderer.beginPremultiplying();
    EXPECT_FALSE(m_renderer.isPremultiplying());
    EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->getGLName()));
    m_renderer.unbindTexture(unit, texture);
    EFX::Node::endBlend(1);
    // Unbinding leaves its unit active.
    m_renderer.selectTextureUnit(0);
    expectStageOff();
}

// The blend modes that have a formula of their own, which the two passes
// approximate, on source s and destination d.
float colourDodge(float s, float d)
{
    if (d <= 0.0f)
        return 0.0f;
    return s >= 1.0f ? 1.0f : std::min(1.0f, d / (1.0f - s));
}

float colourBurn(float s, float d)
{
    if (d >= 1.0f)
        return 1.0f;
    return s <= 0.0f ? 0.0f : std::max(0.0f, 1.0f - (1.0f - d) / s);
}

float hardLight(float s, float d)
{
    return s < 0.5f ? 2.0f * s * d : 1.0f - 2.0f * (1.0f - s) * (1.0f - d);
}

float softLight(float s, float d)
{
    return d * d + 2.0f * s * d * (1.0f - d);
}

using Formula = float (*)(float s, float d);

struct Neighbour {
    const char* name;
    Formula formula;
};

// What a mode might give in place of its own formula: another blend, or
// the black that a mode without a blend of its own writes.
const Neighbour kNeighbours[] = {
    {"black", [](float, float) { return 0.0f; }},
    {"white", [](float, float) { return 1.0f; }},
    {"source", [](float s, float) { return s; }},
    {"destination", [](float, float d) { return d; }},
    {"multiply", [](float s, float d) { return s * d; }},
    {"screen", [](float s, float d) { return s + d - s * d; }},
    {"darken", [](float s, float d) { return std::min(s, d); }},
    {"lighten", [](float s, float d) { return std::max(s, d); }},
    {"overlay", [](float s, float d) { return hardLight(d, s); }},
    {"difference", [](float s, float d) { return std::abs(s - d); }},
    {"exclusion", [](float s, float d) { return s + d - 2.0f * s * d; }},
    {"color dodge", colourDodge},
    {"color burn", colourBurn},
    {"hard light", hardLight},
    {"soft light", softLight},
};

struct ValuePair {
    float source;
    float destination;
};

// Where the cube's error is bounded more tightly: sources from to to.
struct SourceRange {
    float from;
    float to;
    float largestError;
};

struct FormulaCase {
    const char* name;
    std::int32_t mode;
    Formula formula;
    // Where the approximation holds and the formula's value lies far from
    // every neighbour's.
    std::vector<ValuePair> telling;
    // Over the whole 8-bit cube, as the drawing modes' table says, and on
    // the part of it away from the formula's jump (all of it without one):
    // at most these.
    float largestError;
    SourceRange range;
    // The 8-bit source under which the formula leaves the picture as it
    // is, and how far the passes may stray from the picture there.
    int neutralSource;
    float neutralError;
};

void PrintTo(const FormulaCase& c, std::ostream* out)
{
    *out << c.name;
}

const FormulaCase kFormulaCases[] = {
    {"ColorDodge", 21, colourDodge, {{0.66f, 0.08f}, {0.63f, 0.32f}, {0.49f, 0.06f}}, 0.98f, {0.0f, 0.75f, 0.23f}, 0, 0.0f},
    {"ColorBurn", 22, colourBurn, {{0.81f, 0.31f}, {0.7f, 0.49f}}, 0.996f, {0.25f, 1.0f, 0.56f}, 255, 0.0f},
    {"HardLight", 23, hardLight, {{0.13f, 0.98f}, {0.88f, 0.01f}, {0.17f, 0.8f}}, 0.25f, {0.0f, 1.0f, 0.25f}, 128, 0.251f},
    {"SoftLight", 24, softLight, {{0.99f, 0.5f}, {0.01f, 0.65f}, {0.25f, 0.5f}}, 0.22f, {0.0f, 1.0f, 0.22f}, 128, 0.22f},
};

class DrawModeGLFormula : public DrawModeGL, public ::testing::WithParamInterface<FormulaCase> {
protected:
    std::vector<std::uint8_t> drawCube(std::int32_t mode);
};

TEST_P(DrawModeGLFormula, FollowsItsFormulaWhereNoNeighbourDoes)
{
    // What the approximation misses at these colours, and the frame
    // buffer's rounding in each pass.
    constexpr float kTolerance = 6.0f / 255.0f;
    const FormulaCase& c = GetParam();
    m_effect->setDrawMode(c.mode);
    for (const ValuePair& pair : c.telling) {
        const float s = quantise(pair.source);
        const float d = quantise(pair.destination);
        const float expected = c.formula(s, d);
        const std::string where = std::string(c.name) + " at s " + std::to_string(s) + ", d " + std::to_string(d);
        for (const Neighbour& neighbour : kNeighbours) {
            if (neighbour.formula != c.formula) {
                ASSERT_GT(std::abs(neighbour.formula(s, d) - expected), 2.0f * kTolerance + 1.0f / 255.0f)
                    << where << " does not tell the formula from " << neighbour.name;
            }
        }
        const Colour actual = drawOver({s, s, s, 1.0f}, {d, d, d, 1.0f});
        for (std::size_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(actual[channel], expected, kTolerance) << where << ", channel " << channel;
        EXPECT_EQ(m_effect->draws, 2);
    }
}

// Every pair of 8-bit values at once: source s along x from a texture,
// destination d along y written first. Returns the red channel, row by row.
std::vector<std::uint8_t> DrawModeGLFormula::drawCube(std::int32_t mode)
{
    std::vector<std::uint8_t> source(kSize * kSize * 4);
    std::vector<std::uint8_t> destination(source.size());
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * kSize + x) * 4;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                source[at + channel] = static_cast<std::uint8_t>(x);
                destination[at + channel] = static_cast<std::uint8_t>(y);
            }
            source[at + 3] = 255;
            destination[at + 3] = 255;
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glWindowPos2i(0, 0);
    glDrawPixels(kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, destination.data());

    m_effect->colour = {1.0f, 1.0f, 1.0f, 1.0f};
    m_effect->texture = texture;
    m_effect->setDrawMode(mode);
    m_effect->render(m_renderer, 0.0f);
    std::vector<std::uint8_t> result(source.size());
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, result.data());
    glDeleteTextures(1, &texture);
    m_effect->texture = 0;
    EXPECT_EQ(m_effect->draws, 2);
    std::vector<std::uint8_t> red(static_cast<std::size_t>(kSize * kSize));
    for (std::size_t i = 0; i < red.size(); ++i)
        red[i] = result[i * 4];
    return red;
}

TEST_P(DrawModeGLFormula, MissesItsFormulaByItsLargestErrorOverTheCube)
{
    // The frame buffer's rounding, against the figures' two places.
    constexpr float kTolerance = 2.0f / 255.0f;
    const FormulaCase& c = GetParam();
    const std::vector<std::uint8_t> result = drawCube(c.mode);

    float largest = 0.0f;
    float largestInRange = 0.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float s = static_cast<float>(x) / 255.0f;
            const float d = static_cast<float>(y) / 255.0f;
            const float drawn = static_cast<float>(result[static_cast<std::size_t>(y * kSize + x)]) / 255.0f;
            const float error = std::abs(drawn - c.formula(s, d));
            largest = std::max(largest, error);
            if (s >= c.range.from && s <= c.range.to)
                largestInRange = std::max(largestInRange, error);
        }
    }
    EXPECT_LE(largest, c.largestError + kTolerance) << c.name;
    EXPECT_LE(largestInRange, c.range.largestError + kTolerance)
        << c.name << " for s from " << c.range.from << " to " << c.range.to;
}

// Every destination under the neutral source: burn under white and dodge
// under black give the picture back; the light modes stray by their figure.
TEST_P(DrawModeGLFormula, LeavesThePictureUnderItsNeutralSource)
{
    const FormulaCase& c = GetParam();
    const std::vector<std::uint8_t> result = drawCube(c.mode);
    const float tolerance = c.neutralError + 1.0f / 255.0f;
    for (int y = 0; y < kSize; ++y) {
        const float drawn = static_cast<float>(result[static_cast<std::size_t>(y * kSize + c.neutralSource)]);
        EXPECT_NEAR(drawn / 255.0f, static_cast<float>(y) / 255.0f, tolerance)
            << c.name << " under source " << c.neutralSource << " over " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawModeGLFormula, ::testing::ValuesIn(kFormulaCases), TestSupport::CaseName());

const ColourPair kPair = kPairs[0];

TEST_F(DrawModeGL, ModesOutsideTheTablesDrawOnceInTheCurrentStateThenReset)
{
    for (std::int32_t mode : {27, -1}) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        m_effect->setDrawMode(mode);
        const Colour expected = blend({GL_ONE, GL_ONE, GL_FUNC_ADD}, quantise(kPair.source),
                                      quantise(kPair.destination));
        expectNear(drawOver(kPair.source, kPair.destination), expected,
                   "mode " + std::to_string(mode));
        EXPECT_EQ(m_effect->draws, 1);
        expectBlendReset();
    }
}

struct FallbackCase {
    const char* name;
    bool minMax;
    bool subtract;
    std::int32_t mode;
    int draws;
    // The blend state set before and, where the helpers leave it, after.
    Blend before;
    // What the draws leave: the second-pass setting where it applies.
    Blend after;
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

// With a blend extension missing no mode changes the blend state but the
// second-pass setting whose own extension is there.
const FallbackCase kFallbackCases[] = {
    {"NeitherAdditive", false, false, 9, 1, {GL_ONE, GL_ZERO, GL_FUNC_ADD},
     {GL_ONE, GL_ZERO, GL_FUNC_ADD}},
    {"NeitherScreen", false, false, 6, 2, {GL_ONE, GL_ONE, GL_FUNC_ADD},
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    {"SubtractOnlyScreen", false, true, 6, 2, {GL_ZERO, GL_ONE, GL_FUNC_ADD},
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    {"SubtractOnlyOverlay", false, true, 20, 2, {GL_ZERO, GL_ONE, GL_FUNC_ADD},
     {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {"MinMaxOnlyOverlay", true, false, 20, 2, {GL_ONE, GL_ZERO, GL_FUNC_ADD},
     {GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}},
    {"MinMaxOnlyExclusion", true, false, 26, 2, {GL_ONE, GL_ONE, GL_FUNC_ADD},
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    // The modes whose first pass needs both leave both passes alone.
    {"MinMaxOnlyColorDodge", true, false, 21, 2, {GL_ONE, GL_ONE, GL_FUNC_ADD},
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    {"SubtractOnlyColorBurn", false, true, 22, 2, {GL_ONE, GL_ZERO, GL_FUNC_ADD},
     {GL_ONE, GL_ZERO, GL_FUNC_ADD}},
    {"MinMaxOnlyHardLight", true, false, 23, 2, {GL_ZERO, GL_ONE, GL_FUNC_ADD},
     {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {"NeitherSoftLight", false, false, 24, 2, {GL_ONE, GL_ONE, GL_FUNC_ADD},
     {GL_ONE, GL_ONE, GL_FUNC_ADD}},
};

class DrawModeGLFallback : public DrawModeGL,
                           public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DrawModeGLFallback, OnlyTheSecondPassWhoseExtensionIsThereApplies)
{
    const FallbackCase& c = GetParam();
    __GLEW_EXT_blend_minmax = c.minMax ? GL_TRUE : GL_FALSE;
    __GLEW_EXT_blend_subtract = c.subtract ? GL_TRUE : GL_FALSE;
    glEnable(GL_BLEND);
    glBlendEquation(c.before.equation);
    glBlendFunc(c.before.source, c.before.destination);
    m_effect->setDrawMode(c.mode);

    const Colour source = quantise(kPair.source);
    Colour expected = quantise(kPair.destination);
    expected = blend(c.before, source, expected);
    if (c.draws == 2)
        expected = blend(c.after, source, expected);
    expectNear(drawOver(kPair.source, kPair.destination), expected, c.name);
    EXPECT_EQ(m_effect->draws, c.draws);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_EQUATION_RGB), static_cast<GLint>(c.after.equation));
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.after.source));
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.after.destination));
}

INSTANTIATE_TEST_SUITE_P(Extensions, DrawModeGLFallback,
                         ::testing::ValuesIn(kFallbackCases), TestSupport::CaseName());

}
