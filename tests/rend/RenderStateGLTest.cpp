/*
 * Checks that the renderer's apply calls put the right state into OpenGL, by applying state
 * objects and reading the values back from the context. The fixture gives a test its own renderer
 * and resets the GL state before and after it, so a case sets only what differs from the default.
 * Table-driven cases pair an apply step with a list of expected values that one helper walks;
 * masks, extension fallbacks, wrap modes, texture environments and texture units have tests of
 * their own. Where a call must leave a value alone or put it back, a different value is often
 * seeded first, so that the outcome shows.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "rend/GLSLProgram.h"
#include "rend/Renderer.h"
#include "rend/Shader.h"
#include "rend/State.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Fits queries that yield one value; GL_POLYGON_MODE yields two and is read in expectPolygonMode
// instead.
GLint integer(GLenum name)
{
    return GLTest::getInteger(name);
}

bool enabled(GLenum capability)
{
    return glIsEnabled(capability) == GL_TRUE;
}

// GL writes as many floats as the name has: GL_FOG_DENSITY fills element 0 and leaves the rest
// zero, GL_CURRENT_COLOR fills all four. A name with more than four values, such as a matrix,
// would write past the array.
std::array<float, 4> floats(GLenum name)
{
    std::array<float, 4> v{};
    glGetFloatv(name, v.data());
    return v;
}

// googletest builds a new fixture object for every test, so the renderer starts fresh each time.
// The GL state lives in the context and not in the renderer, which is why it is reset by hand on
// both sides of a test.
class RenderStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        renderer.setViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        renderer.resetStates();
        // Reading the error flag clears it, so an error raised earlier is not charged to this test
        // by the check in TearDown.
        glGetError();
    }
    void TearDown() override
    {
        renderer.resetStates();
        // Scissoring is not among the values expectDefaultState checks, so it is switched off
        // separately; left on, its box would clip later clears and draws.
        glDisable(GL_SCISSOR_TEST);
        // checkError reports by throwing; the expectation turns that into an ordinary test
        // failure.
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    GLTest::TestRenderer renderer;
};

// One piece of GL state as a case expects it: a capability on or off, an
// integer, or one component of a float vector.
struct Expected {
    // Decides which of the fields below count: On and Off need the name alone, Integer adds value,
    // and Float adds index and number.
    enum Kind { On, Off, Integer, Float } kind;
    GLenum name;
    GLint value = 0;
    // Component of the array that floats returns, so it must be 0 to 3; a scalar such as
    // GL_FOG_START uses 0.
    int index = 0;
    float number = 0.0f;
};

Expected on(GLenum capability)
{
    return {Expected::On, capability};
}

Expected off(GLenum capability)
{
    return {Expected::Off, capability};
}

Expected equals(GLenum name, GLint value)
{
    return {Expected::Integer, name, value};
}

// The 0 fills value, which a Float entry does not use. These helpers initialise by field order, so
// moving a field of Expected changes what they build.
Expected floatAt(GLenum name, int index, float number)
{
    return {Expected::Float, name, 0, index, number};
}

// Uses non-fatal expectations, so one wrong value does not hide the entries after it.
void expectState(const std::vector<Expected>& state)
{
    for (const Expected& e : state) {
        // The expectations below are shared by all entries, so a failure's source line does not
        // tell which state was wrong; the trace adds its GL name in hex. It ends with each pass of
        // the loop.
        SCOPED_TRACE(testing::Message() << "GL state 0x" << std::hex << e.name);
        switch (e.kind) {
        case Expected::On:
            EXPECT_TRUE(enabled(e.name));
            break;
        case Expected::Off:
            EXPECT_FALSE(enabled(e.name));
            break;
        case Expected::Integer:
            EXPECT_EQ(integer(e.name), e.value);
            break;
        case Expected::Float:
            // Picks one component of the vector: floatAt(GL_FOG_COLOR, 1, 0.5f) compares the green
            // channel of the fog colour. The comparison tolerates float rounding, unlike the
            // integer one.
            EXPECT_FLOAT_EQ(floats(e.name)[static_cast<std::size_t>(e.index)], e.number);
            break;
        }
    }
}

// Both faces' polygon mode: GL_POLYGON_MODE gives two integers.
void expectPolygonMode(GLint mode)
{
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], mode);
    EXPECT_EQ(modes[1], mode);
}

// The exact state resetStates leaves.
void expectDefaultState()
{
    // These are the renderer's defaults, not those of a new GL context, where culling, the depth
    // test and colour material start off, dithering starts on and the current colour is white
    // instead of 0.8. Cases that expect a value to stay put rely on this list, so a changed
    // default has to be followed there too.
    expectState({off(GL_ALPHA_TEST), equals(GL_ALPHA_TEST_FUNC, GL_ALWAYS), off(GL_BLEND),
                 equals(GL_BLEND_SRC, GL_SRC_ALPHA), equals(GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA),
                 equals(GL_BLEND_EQUATION, GL_FUNC_ADD), on(GL_CULL_FACE), equals(GL_FRONT_FACE, GL_CCW),
                 equals(GL_CULL_FACE_MODE, GL_BACK), equals(GL_LIGHT_MODEL_TWO_SIDE, 0), off(GL_DITHER), off(GL_FOG),
                 off(GL_COLOR_LOGIC_OP), off(GL_STENCIL_TEST), on(GL_COLOR_MATERIAL),
                 equals(GL_COLOR_MATERIAL_FACE, GL_FRONT_AND_BACK),
                 equals(GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE), floatAt(GL_CURRENT_COLOR, 0, 0.8f),
                 floatAt(GL_CURRENT_COLOR, 3, 1.0f), equals(GL_SHADE_MODEL, GL_SMOOTH), on(GL_DEPTH_TEST),
                 equals(GL_DEPTH_FUNC, GL_LESS), equals(GL_DEPTH_WRITEMASK, GL_TRUE),
                 equals(GL_ACTIVE_TEXTURE_ARB, GL_TEXTURE0_ARB), off(GL_LIGHTING), equals(GL_CURRENT_PROGRAM, 0)});
    // Kept out of the list because an Expected entry holds a single integer.
    expectPolygonMode(GL_FILL);
}

// SetUp has already reset the state, so several values are moved off their defaults first;
// otherwise the reset under test could do nothing and the test would still pass.
TEST_F(RenderStateTest, ResetStatesLeavesTheDefaultState)
{
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_FOG);
    glDepthFunc(GL_ALWAYS);
    glShadeModel(GL_FLAT);
    glColor4f(0, 0, 0, 0);
    renderer.resetStates();
    expectDefaultState();
}

// What the case sets up and applies, the state it then expects, and checks
// the list cannot say.
struct ApplyCase {
    const char* name;
    // Runs after SetUp, so GL starts from the default state. A case may seed GL values directly
    // before it applies its state object.
    std::function<void(Rend::Renderer&)> apply;
    std::vector<Expected> expected;
    // Starts as a lambda that does nothing, because the test calls it unconditionally and calling
    // an empty std::function throws std::bad_function_call.
    std::function<void()> check = [] {};
};

// googletest finds this overload through argument-dependent lookup when it prints a parameter.
// Without it the std::function members would leave only a dump of raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplyState : public RenderStateTest, public testing::WithParamInterface<ApplyCase> {};

// The error check comes last, so it covers the state queries as well as the apply step, and it
// carries the case's name.
TEST_P(ApplyState, SetsTheGLState)
{
    GetParam().apply(renderer);
    expectState(GetParam().expected);
    GetParam().check();
    EXPECT_NO_THROW(GLTest::checkError(GetParam().name));
}

// The whole numbers given to many setters are indices that the renderer turns into GL constants,
// and the mapping differs between kinds: compare function 4 gives GL_GREATER for alpha but
// GL_GEQUAL for depth. Take an index for a new case from the same kind of state, not from a
// neighbouring case.
INSTANTIATE_TEST_SUITE_P(
    Rend, ApplyState,
    testing::Values(
        ApplyCase{"Alpha",
                  [](Rend::Renderer& r) {
                      Rend::AlphaState s;
                      s.setEnabled(true);
                      s.setCompareFunction(4);
                      s.setReference(0.5f);
                      r.applyAlphaState(&s);
                  },
                  {on(GL_ALPHA_TEST), equals(GL_ALPHA_TEST_FUNC, GL_GREATER), floatAt(GL_ALPHA_TEST_REF, 0, 0.5f)}},
        ApplyCase{"AlphaDisabled",
                  [](Rend::Renderer& r) {
                      // A disabled alpha state does more than switch the test off: it puts the
                      // function back to GL_ALWAYS with reference 0. Seeding GL_LESS and 0.5 makes
                      // that write visible, since the reset had already set GL_ALWAYS.
                      glAlphaFunc(GL_LESS, 0.5f);
                      Rend::AlphaState s;
                      s.setCompareFunction(1);
                      r.applyAlphaState(&s);
                  },
                  {off(GL_ALPHA_TEST), equals(GL_ALPHA_TEST_FUNC, GL_ALWAYS), floatAt(GL_ALPHA_TEST_REF, 0, 0.0f)}},
        ApplyCase{"Blend",
                  [](Rend::Renderer& r) {
                      // Source index 1 gives GL_ONE, destination index 3 gives
                      // GL_ONE_MINUS_SRC_COLOR and equation index 3 gives GL_MAX; none of them is
                      // the default, so each expected value has to come from this call.
                      Rend::BlendState s;
                      s.setEnabled(true);
                      s.setSourceColor(1);
                      s.setDestinationColor(3);
                      s.setEquation(3);
                      r.applyBlendState(&s);
                  },
                  {on(GL_BLEND), equals(GL_BLEND_SRC, GL_ONE), equals(GL_BLEND_DST, GL_ONE_MINUS_SRC_COLOR),
                   equals(GL_BLEND_EQUATION, GL_MAX)}},
        ApplyCase{"BlendSeparate",
                  [](Rend::Renderer& r) {
                      Rend::BlendState s;
                      s.setEnabled(true);
                      // With separate set, colour and alpha take their own pairs: 2 and 0 give
                      // GL_DST_COLOR and GL_ZERO for RGB, 1 and 5 give GL_ONE and
                      // GL_ONE_MINUS_SRC_ALPHA for alpha. All four results differ, so a mixed-up
                      // argument shows.
                      s.setSeparate(true);
                      s.setSourceColor(2);
                      s.setDestinationColor(0);
                      s.setSourceAlpha(1);
                      s.setDestinationAlpha(5);
                      r.applyBlendState(&s);
                  },
                  {equals(GL_BLEND_SRC_RGB, GL_DST_COLOR), equals(GL_BLEND_DST_RGB, GL_ZERO),
                   equals(GL_BLEND_SRC_ALPHA, GL_ONE), equals(GL_BLEND_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}},
        ApplyCase{"BlendEquationZeroKeepsTheEquation",
                  [](Rend::Renderer& r) {
                      // Equation index 0 means no equation call at all. The default GL_FUNC_ADD
                      // could not tell that from an equation being set, so GL_FUNC_SUBTRACT is
                      // seeded and must survive.
                      glBlendEquationEXT(GL_FUNC_SUBTRACT);
                      Rend::BlendState s;
                      s.setEnabled(true);
                      s.setEquation(0);
                      r.applyBlendState(&s);
                  },
                  {equals(GL_BLEND_EQUATION, GL_FUNC_SUBTRACT)}},
        ApplyCase{"BlendDisabled",
                  [](Rend::Renderer& r) {
                      // Everything a blend state touches is moved off its default here, because a
                      // disabled state must restore the factors and the equation as well as switch
                      // blending off.
                      glEnable(GL_BLEND);
                      glBlendFunc(GL_ONE, GL_ONE);
                      glBlendEquationEXT(GL_MIN);
                      Rend::BlendState s;
                      r.applyBlendState(&s);
                  },
                  {off(GL_BLEND), equals(GL_BLEND_SRC, GL_SRC_ALPHA), equals(GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA),
                   equals(GL_BLEND_EQUATION, GL_FUNC_ADD)}},
        ApplyCase{"Cull",
                  [](Rend::Renderer& r) {
                      Rend::CullState s;
                      // Two-sided lighting is part of the cull state, so applying one also writes
                      // the light model.
                      s.setTwoSidedLighting(true);
                      s.setCullFace(1);
                      s.setFrontFace(0);
                      r.applyCullState(&s);
                  },
                  {on(GL_CULL_FACE), equals(GL_CULL_FACE_MODE, GL_FRONT), equals(GL_FRONT_FACE, GL_CW),
                   equals(GL_LIGHT_MODEL_TWO_SIDE, 1)}},
        ApplyCase{"Dither",
                  [](Rend::Renderer& r) {
                      Rend::DitherState s;
                      s.setEnabled(true);
                      r.applyDitherState(&s);
                  },
                  {on(GL_DITHER)}},
        ApplyCase{"Fog",
                  [](Rend::Renderer& r) {
                      Rend::FogState s;
                      s.setEnabled(true);
                      s.setMode(1);
                      s.setDensity(0.25f);
                      s.setStart(2);
                      s.setEnd(8);
                      // Only component 1 is compared, the one channel whose value, 0.5, does not
                      // occur in another component.
                      s.setColor({0, 0.5f, 1, 1});
                      s.setHint(0);
                      r.applyFogState(&s);
                  },
                  {on(GL_FOG), equals(GL_FOG_MODE, GL_EXP), floatAt(GL_FOG_DENSITY, 0, 0.25f),
                   floatAt(GL_FOG_START, 0, 2.0f), floatAt(GL_FOG_END, 0, 8.0f), floatAt(GL_FOG_COLOR, 1, 0.5f),
                   equals(GL_FOG_HINT, GL_FASTEST)}},
        ApplyCase{"LogicOp",
                  [](Rend::Renderer& r) {
                      Rend::LogicOpState s;
                      s.setEnabled(true);
                      s.setOperation(10);
                      r.applyLogicOpState(&s);
                  },
                  {on(GL_COLOR_LOGIC_OP), equals(GL_LOGIC_OP_MODE, GL_XOR)}},
        ApplyCase{"MaterialColorMaterial",
                  [](Rend::Renderer& r) {
                      // Colour index 2 makes the diffuse colour follow the current colour, so the
                      // diffuse value is expected in GL_CURRENT_COLOR, and face index 0 narrows
                      // the tracking to the front face.
                      Rend::MaterialState s;
                      s.setFace(0);
                      s.setColorMaterial(2);
                      s.setDiffuse({0.25f, 0.5f, 0.75f, 1});
                      r.applyMaterialState(&s);
                  },
                  {on(GL_COLOR_MATERIAL), equals(GL_COLOR_MATERIAL_FACE, GL_FRONT),
                   equals(GL_COLOR_MATERIAL_PARAMETER, GL_DIFFUSE), floatAt(GL_CURRENT_COLOR, 2, 0.75f)}},
        ApplyCase{"MaterialDirect",
                  [](Rend::Renderer& r) {
                      Rend::MaterialState s;
                      s.setFace(1);
                      // Index 0 turns colour tracking off. The reset leaves it on for ambient and
                      // diffuse on both faces, and GL ignores glMaterial for a tracked parameter,
                      // so tracking has to be off before the ambient colour is sent.
                      s.setColorMaterial(0);
                      s.setAmbient({0.1f, 0.2f, 0.3f, 1});
                      s.setSpecular({1, 0, 0, 1});
                      s.setShininess(20);
                      r.applyMaterialState(&s);
                  },
                  {off(GL_COLOR_MATERIAL)},
                  [] {
                      // Material values are read with glGetMaterialfv and per face, which an
                      // Expected entry cannot express. Face index 1 wrote the back face, so
                      // GL_BACK is queried.
                      std::array<float, 4> ambient{};
                      glGetMaterialfv(GL_BACK, GL_AMBIENT, ambient.data());
                      EXPECT_FLOAT_EQ(ambient[1], 0.2f);
                      float shininess = 0;
                      glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
                      EXPECT_FLOAT_EQ(shininess, 20.0f);
                  }},
        ApplyCase{"MaterialDisabledStillSetsTheColour",
                  [](Rend::Renderer& r) {
                      // Seeded off because a disabled material state still turns tracking on, for
                      // ambient and diffuse, and sends its diffuse colour as the current colour.
                      glDisable(GL_COLOR_MATERIAL);
                      Rend::MaterialState s;
                      s.setEnabled(false);
                      s.setDiffuse({0.5f, 0.25f, 0, 1});
                      r.applyMaterialState(&s);
                  },
                  {on(GL_COLOR_MATERIAL), equals(GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE),
                   floatAt(GL_CURRENT_COLOR, 1, 0.25f)}},
        ApplyCase{"Polygon",
                  [](Rend::Renderer& r) {
                      Rend::PolygonState s;
                      s.setEnabled(true);
                      // Mode index 1 gives GL_LINE for both faces, which expectPolygonMode checks
                      // after the list; shade model index 0 gives GL_FLAT.
                      s.setMode(1);
                      s.setShadeModel(0);
                      r.applyPolygonState(&s);
                  },
                  {equals(GL_SHADE_MODEL, GL_FLAT)},
                  [] { expectPolygonMode(GL_LINE); }},
        ApplyCase{"Stencil",
                  [](Rend::Renderer& r) {
                      Rend::StencilState s;
                      s.setEnabled(true);
                      s.setCompareFunction(5);
                      s.setReference(3);
                      s.setMask(0x0F);
                      // The three operations get different indices, 1, 2 and 6, which become
                      // GL_ZERO, GL_REPLACE and GL_INCR_WRAP, so an exchange of the fail,
                      // depth-fail and pass arguments is caught.
                      s.setFailOperation(1);
                      s.setDepthFailOperation(2);
                      s.setPassOperation(6);
                      r.applyStencilState(&s);
                  },
                  {on(GL_STENCIL_TEST), equals(GL_STENCIL_FUNC, GL_EQUAL), equals(GL_STENCIL_REF, 3),
                   equals(GL_STENCIL_VALUE_MASK, 0x0F), equals(GL_STENCIL_FAIL, GL_ZERO),
                   equals(GL_STENCIL_PASS_DEPTH_FAIL, GL_REPLACE), equals(GL_STENCIL_PASS_DEPTH_PASS, GL_INCR_WRAP)}},
        ApplyCase{"ZBufferDisabledStillSetsFunctionAndMask",
                  [](Rend::Renderer& r) {
                      // GL neither tests nor writes depth while the test is off, yet the function
                      // and the write mask are still sent, so they are already in place when
                      // something enables the test again.
                      Rend::ZBufferState s;
                      s.setEnabled(false);
                      s.setDepthWrite(false);
                      s.setCompareFunction(4);
                      r.applyZBufferState(&s);
                  },
                  {off(GL_DEPTH_TEST), equals(GL_DEPTH_FUNC, GL_GEQUAL), equals(GL_DEPTH_WRITEMASK, GL_FALSE)}},
        ApplyCase{"OutOfTableIndicesSkipOnlyTheirCall",
                  [](Rend::Renderer& r) {
                      // An index outside its table suppresses the GL call that needs it and
                      // nothing else. Function 8 leaves GL_LESS in place while the write mask of
                      // the same state still goes to GL_FALSE.
                      Rend::ZBufferState z;
                      z.setCompareFunction(8);
                      z.setDepthWrite(false);
                      r.applyZBufferState(&z);
                      Rend::BlendState b;
                      b.setEnabled(true);
                      // Source 13 and equation -1 lie past either end of their tables, so the
                      // default factor and equation stay, but blending is still switched on.
                      b.setSourceColor(13);
                      b.setEquation(-1);
                      r.applyBlendState(&b);
                      Rend::CullState c;
                      // Cull face 3 keeps GL_BACK, while the valid front face 0 in the same state
                      // still gives GL_CW.
                      c.setCullFace(3);
                      c.setFrontFace(0);
                      r.applyCullState(&c);
                  },
                  {equals(GL_DEPTH_FUNC, GL_LESS), equals(GL_DEPTH_WRITEMASK, GL_FALSE), on(GL_BLEND),
                   equals(GL_BLEND_SRC, GL_SRC_ALPHA), equals(GL_BLEND_EQUATION, GL_FUNC_ADD),
                   equals(GL_CULL_FACE_MODE, GL_BACK), equals(GL_FRONT_FACE, GL_CW)}}),
    TestSupport::CaseName());

// With the mask cleared, the blend and depth states must not reach GL: blending stays off and the
// depth test stays on, each the opposite of what its state asks for. Culling is the exception, as
// applying a cull state then switches it off and restores GL_CCW and GL_BACK.
TEST_F(RenderStateTest, MaskZeroChangesNothingButResetsCulling)
{
    renderer.disableAllStates();
    Rend::BlendState blend;
    blend.setEnabled(true);
    Rend::ZBufferState zbuffer;
    zbuffer.setEnabled(false);
    Rend::CullState cull;
    cull.setCullFace(1);
    // Seeded so that the return to GL_CCW can be told from no call at all.
    glFrontFace(GL_CW);
    renderer.applyBlendState(&blend);
    renderer.applyZBufferState(&zbuffer);
    renderer.applyCullState(&cull);
    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(enabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    // Turns the state kinds back on before TearDown uses this renderer to reset the state.
    renderer.enableAllStates();
}

// Without the separate-function extension the colour pair serves both; without
// the min/max extension no equation is set.
TEST_F(RenderStateTest, BlendFallsBackWithoutItsExtensions)
{
    // These GLEW flags are globals shared by the whole program, so they are saved here and put
    // back straight after the apply call; otherwise later tests would run as if the extensions
    // were absent.
    const GLboolean separate = __GLEW_EXT_blend_func_separate, minmax = __GLEW_EXT_blend_minmax;
    __GLEW_EXT_blend_func_separate = GL_FALSE;
    __GLEW_EXT_blend_minmax = GL_FALSE;
    // Clearing the flag does not unload the function, so the seed call still works. Equation index
    // 3 would give GL_MAX, and GL_FUNC_SUBTRACT must still be there afterwards.
    glBlendEquationEXT(GL_FUNC_SUBTRACT);
    Rend::BlendState s;
    s.setEnabled(true);
    s.setSeparate(true);
    s.setSourceColor(2);
    s.setDestinationColor(0);
    s.setSourceAlpha(1);
    s.setDestinationAlpha(5);
    s.setEquation(3);
    renderer.applyBlendState(&s);
    __GLEW_EXT_blend_func_separate = separate;
    __GLEW_EXT_blend_minmax = minmax;
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    // The state asked for GL_ONE here through alpha index 1, but the fallback uses the colour
    // pair, so alpha gets GL_DST_COLOR and GL_ZERO too.
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_DST_COLOR);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ZERO);
    EXPECT_EQ(integer(GL_BLEND_EQUATION), GL_FUNC_SUBTRACT);
}

// The full mask 0x3FFF has 14 bits set. Switching the program kind off removes 0x1800, bits 11 and
// 12, which leaves 0x27FF; switching it on from an empty mask gives 0x1800 again. Both bits have
// to change together.
TEST_F(RenderStateTest, TheProgramKindHasTwoBits)
{
    EXPECT_EQ(renderer.getStateMask(), 0x3FFFu);
    renderer.setProgramStateEnabled(false);
    EXPECT_EQ(renderer.getStateMask(), 0x27FFu);
    EXPECT_FALSE(renderer.isProgramStateEnabled());
    renderer.disableAllStates();
    renderer.setProgramStateEnabled(true);
    EXPECT_EQ(renderer.getStateMask(), 0x1800u);
    renderer.setBlendStateEnabled(true);
    EXPECT_TRUE(renderer.isBlendStateEnabled());
    EXPECT_FALSE(renderer.isAlphaStateEnabled());
    renderer.enableAllStates();
}

// The flags go in and s and t are the wrap modes expected for the two axes; borderClamp is the
// value the border-clamp extension flag has during the call.
struct WrapCase {
    const char* name;
    std::uint16_t flags;
    bool borderClamp;
    GLint s, t;
};

void PrintTo(const WrapCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrapModes : public RenderStateTest, public testing::WithParamInterface<WrapCase> {};

// Each axis has its own bits, and the lowest one set for an axis decides its mode. In 0x0480, bits
// 7 and 10 both concern T: bit 7 asks for the border and beats bit 10, the edge. S has no bit
// there and keeps what the texture had.
TEST_P(WrapModes, FollowTheLowestBitPerAxis)
{
    const WrapCase& c = GetParam();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_MIRRORED_REPEAT is not a mode any of the flags in the table asks for, so finding it
    // afterwards means that the axis was left alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    const GLboolean saved = __GLEW_ARB_texture_border_clamp;
    __GLEW_ARB_texture_border_clamp = c.borderClamp ? GL_TRUE : GL_FALSE;
    Core::Ref<Rend::TextureEnv> env(new Rend::TextureEnv);
    env->setWrapFlags(c.flags);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    // Put back before the expectations, so that a failing case cannot leave the global flag
    // changed.
    __GLEW_ARB_texture_border_clamp = saved;
    GLint s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(t, c.t);
    // Deleting a bound texture also returns the binding to 0, so nothing is left for the next
    // test.
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(
    Rend, WrapModes,
    testing::Values(WrapCase{"Default", 0x0018, true, GL_REPEAT, GL_REPEAT},
                    WrapCase{"ClampWinsOverRepeat", 0x000B, true, GL_CLAMP, GL_CLAMP},
                    WrapCase{"BorderWinsOverEdge", 0x0480, true, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER_ARB},
                    WrapCase{"BorderWithoutTheExtension", 0x0480, false, GL_MIRRORED_REPEAT, GL_CLAMP},
                    WrapCase{"Edge", 0x0600, true, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}),
    TestSupport::CaseName());

// One long sequence on one environment object: each step changes a few fields and applies it
// again, and several expectations depend on values that earlier steps left in GL, so the steps
// cannot be reordered freely.
TEST_F(RenderStateTest, TextureEnvironmentModesAndGeneration)
{
    Core::Ref<Rend::TextureEnv> env(new Rend::TextureEnv);
    // Seeded so that applying an environment with its default settings has to switch generation
    // off.
    glEnable(GL_TEXTURE_GEN_S);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_S));

    // Blend mode sends the environment colour, clamped by GL; no combiner values.
    env->setMode(3);
    // Index 2 stands for GL_ADD, as the combine step below shows. In this mode it must stay in the
    // object, so GL still reports GL_MODULATE.
    env->setCombineRGB(2);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    std::array<float, 4> color{};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color.data());
    EXPECT_EQ(color, (std::array<float, 4>{0, 0, 0, 1}));
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    // Four different values reveal a swapped channel, and all are exact in binary, so the arrays
    // can be compared for equality.
    env->setEnvironmentColor(Math::Vector4(0.25f, 0.5f, 0.75f, 0.125f));
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color.data());
    EXPECT_EQ(color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.125f})) << "each channel in its place";

    // Mode 5 is the combine mode, so the combine index 2 set earlier is now sent and gives GL_ADD.
    // The scale is an index as well: 2 means a factor of 4.
    env->setMode(5);
    env->setRgbScale(2);
    env->setSource1RGB(9);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &mode);
    EXPECT_EQ(mode, GL_ADD);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, &mode);
    EXPECT_EQ(mode, GL_PRIMARY_COLOR_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &mode);
    EXPECT_EQ(mode, 4);

    // Without the combine extension only the mode is sent.
    const GLboolean saved = __GLEW_ARB_texture_env_combine;
    __GLEW_ARB_texture_env_combine = GL_FALSE;
    // Differs from the index 2 sent before, so GL_ADD still being there shows that no combiner
    // value was sent.
    env->setCombineRGB(0);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    __GLEW_ARB_texture_env_combine = saved;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_COMBINE_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &mode);
    EXPECT_EQ(mode, GL_ADD);

    env->setMode(2);
    // Generation index 2 covers S and T but not R.
    env->setTexGen(2);
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_R));
    // Undoing mode 1 leaves what the earlier environment enabled.
    Core::Ref<Rend::TextureEnv> keep(new Rend::TextureEnv);
    keep->setTexGen(1);
    renderer.unapplyTextureEnv(keep, GL_TEXTURE_2D);
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_S));
    renderer.unapplyTextureEnv(env, GL_TEXTURE_2D);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_T));

    // Generation index 3 uses object planes and includes Q. The plane differs from GL's initial S
    // plane, which is 1, 0, 0, 0, so it must have been sent.
    env->setTexGen(3);
    env->setPlaneS({0, 0, 2, 0});
    renderer.applyTextureEnv(env, GL_TEXTURE_2D);
    std::array<float, 4> plane{};
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane.data());
    EXPECT_EQ(plane, (std::array<float, 4>{0, 0, 2, 0}));
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_Q));
    renderer.unapplyTextureEnv(env, GL_TEXTURE_2D);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_Q));
}

// Draws a quad over the whole viewport in the current colour with texture
// coordinates 0..1, through identity matrices.
void drawQuad()
{
    // Overwrites both matrices without saving them and leaves GL_MODELVIEW current. The corners
    // run counter-clockwise, so the default back-face culling keeps the quad.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

// The expected pixel is the white material times the texel: 255, 128, 0. The grey set before the
// apply would halve the red if the material colour were not sent, and the blue clear colour would
// show if nothing were drawn.
TEST_F(RenderStateTest, ATextureStateModulatesTheMaterialColourOnItsUnit)
{
    Core::Ref<Rend::Texture> texture(new GLTest::SolidTexture("half", {255, 128, 0, 255}));
    Rend::TextureState state;
    state.setEnabled(true);
    state.setUnit(0);
    state.setTexture(texture);
    Rend::MaterialState material;
    material.setDiffuse({1, 1, 1, 1});
    Rend::Shader shader;
    // The shader keeps counted references, so it gets heap copies and not the objects on the
    // stack.
    shader.addState(Core::Ref<Rend::State>(new Rend::MaterialState(material)));
    shader.addState(Core::Ref<Rend::State>(new Rend::TextureState(state)));
    Rend::ZBufferState noDepth;
    // Only the colour buffer is cleared below, so depth left by another test could reject the quad
    // if the depth test stayed on.
    noDepth.setEnabled(false);
    renderer.applyZBufferState(&noDepth);
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    shader.apply(renderer);
    EXPECT_EQ(renderer.getBoundTexture(0), texture);
    drawQuad();
    shader.restore(renderer);
    const Pixel pixel = GLTest::readPixel(128, 128);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    // Restoring has to empty the unit in the renderer's own record and switch texturing off in GL;
    // the two are checked separately.
    EXPECT_FALSE(renderer.getBoundTexture(0));
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));

    // A disabled texture state binds nothing.
    Rend::TextureState off(state);
    off.setEnabled(false);
    renderer.applyTextureState(&off);
    EXPECT_FALSE(renderer.getBoundTexture(0));
}

TEST_F(RenderStateTest, ATextureStateWithoutTextureClearsItsUnit)
{
    Core::Ref<Rend::Texture> texture(new GLTest::SolidTexture("t", {1, 2, 3, 4}));
    // Gives unit 2 something to lose; on an empty unit the check below would prove nothing.
    renderer.bindTexture(2, texture);
    Rend::TextureState state;
    state.setEnabled(true);
    state.setUnit(2);
    state.setTextureEnv(nullptr);
    renderer.applyTextureState(&state);
    EXPECT_FALSE(renderer.getBoundTexture(2));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE2_ARB);
    // No environment, and a texture of its own: bound, no environment call.
    state.setTexture(texture);
    renderer.applyTextureState(&state);
    EXPECT_EQ(renderer.getBoundTexture(2), texture);
    renderer.unapplyTextureState(&state);
    EXPECT_FALSE(renderer.getBoundTexture(2));
}

TEST_F(RenderStateTest, BindingKeepsOneTexturePerUnitAndIgnoresOtherUnits)
{
    // The plain pointer is kept for the counters of the test texture; first holds a reference, so
    // it stays valid for the whole test.
    auto* a = new GLTest::SolidTexture("a", {255, 0, 0, 255});
    Core::Ref<Rend::Texture> first(a), second(new GLTest::SolidTexture("b", {0, 255, 0, 255}));
    renderer.bindTexture(3, first);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE3_ARB);
    // Binding an empty reference acts as an unbind of what the unit holds.
    renderer.bindTexture(3, Core::Ref<Rend::Texture>());
    EXPECT_EQ(a->getUnbindCount(), 1);
    EXPECT_FALSE(renderer.getBoundTexture(3));
    renderer.bindTexture(3, first);
    // The texture passed in is not the one bound, yet the unit is emptied: its own texture a gets
    // the unbind call, its second.
    renderer.unbindTexture(3, second);
    EXPECT_EQ(a->getUnbindCount(), 2);
    // Units 8 and -1 are out of range and must be ignored without touching the active unit. The
    // bind count therefore stays at 2, from the two binds to unit 3.
    renderer.bindTexture(8, first);
    renderer.bindTexture(-1, first);
    renderer.unbindTexture(8, first);
    EXPECT_EQ(a->getBindCount(), 2);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE3_ARB);
    renderer.bindTexture(1, first);
    // Unit 7 is still accepted, next to the rejected 8. Unbinding everything must reach it and
    // finish with unit 0 active.
    renderer.bindTexture(7, second);
    renderer.unbindAllTextures();
    EXPECT_FALSE(renderer.getBoundTexture(1));
    EXPECT_FALSE(renderer.getBoundTexture(7));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
}

}
