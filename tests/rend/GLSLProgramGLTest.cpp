/*
 * Builds small GLSL programs from text and checks, against a live GL context, how they assign
 * sampler units, find and set uniforms and attributes, share shaders and report build errors, and
 * how the renderer and shader states use them. Shader text usually becomes a named resource,
 * load() turns it into a program registered with the fixture's renderer, and the result is read
 * back through GL queries or a drawn pixel. Three parameterized suites run one test body over a
 * table of cases. GL state belongs to the context and not to the fixture, so a test must end with
 * no program in use and no GL error pending.
 */
#include "GLTestEnv.h"
#include "TestSupport.h"
#include "TestRenderer.h"
#include "rend/GLSLProgram.h"
#include "rend/Renderer.h"
#include "rend/Shader.h"
#include "rend/State.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Passes on texture coordinate set 0, which the fragment text of samplerFragment() reads. The
// closing line break matters: the section marker appended after it has to start a line of its own.
const char* const kVertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";

// Fragment text with samplers s0 to s(count - 1) and a float named time: a count of 2 declares s0,
// s1 and time. All of them feed the colour, because a GLSL compiler may drop a uniform that has no
// effect, and it would then have no location to find.
std::string samplerFragment(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "uniform sampler2D s" + std::to_string(i) + ";\n";
    text += "uniform float time;\nvoid main() { vec4 c = vec4(0.0, 0.0, 0.0, time * 0.01);\n";
    for (int i = 0; i < count; ++i)
        text += "c += texture2D(s" + std::to_string(i) + ", gl_TexCoord[0].st);\n";
    text += "gl_FragColor = c; }\n";
    return text;
}

// Wraps the text as a loaded resource would hold it: the bytes alone, without a closing zero, so
// that a reader has to go by the size.
Core::Ref<Core::Resource> resource(const std::string& name, const std::string& text)
{
    Core::Ref<Core::Resource> r(new Core::Resource);
    r->setName(name);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[text.size()]);
    std::memcpy(data.get(), text.data(), text.size());
    r->setData(std::move(data), static_cast<std::uint32_t>(text.size()));
    return r;
}

// gtest makes a new fixture object for each test, so each test starts with a renderer of its own,
// while the GL context carries over.
class GLSLProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The three names read GLEW's
        // global flags, so a test that clears one must set it back, or the next test stops here.
        ASSERT_TRUE(GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader);
        // Drops an error flag raised before this test, so that the check in TearDown does not
        // blame this one.
        glGetError();
    }
    void TearDown() override
    {
        // Reset comes before the error check, so that an error raised by the reset counts against
        // the test too.
        renderer.resetStates();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // The name is set before loading because build errors quote it, and a later program can ask
    // for this one's fragment shader by it. Registration comes last: a load that throws leaves
    // nothing behind in the renderer.
    Core::Ref<Rend::GLSLProgram> load(const std::string& name, const std::string& text)
    {
        Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
        program->setName(name);
        program->load(resource(name, text));
        renderer.addProgram(program);
        return program;
    }

    GLTest::TestRenderer renderer;
};

TEST_F(GLSLProgramTest, SamplersGetUnitsInOrderAndTheUniformIsSet)
{
    // Three samplers and the float time are active in this program, so the sampler units can be
    // checked against a plain uniform beside them.
    const auto program = load("three.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                                + samplerFragment(3));
    ASSERT_NE(program->getProgramObject(), 0u);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "s" + std::to_string(i);
        const int unit = program->getSamplerUnit(name);
        EXPECT_GE(unit, 0);
        GLint value = -1;
        // GL reads a uniform from the program object it is given, so the program need not be in
        // use for this.
        glGetUniformivARB(static_cast<GLhandleARB>(program->getProgramObject()),
                          glGetUniformLocationARB(static_cast<GLhandleARB>(program->getProgramObject()), name.c_str()),
                          &value);
        EXPECT_EQ(value, unit) << name;
    }
    // GL may list uniforms in another order than the source does, so the test does not fix which
    // sampler gets which unit: 0, 1 and 2 add up to 3 in any order.
    EXPECT_EQ(program->getSamplerUnit("s0") + program->getSamplerUnit("s1") + program->getSamplerUnit("s2"), 3);
    EXPECT_GE(program->getUniformLocation("time"), 0);
    EXPECT_EQ(program->getUniformLocation("nothing"), -1);
    EXPECT_EQ(program->getAttributeLocation("nothing"), -1);
}

// A sampler of each kind beside a plain 2-D one: the first and the last
// kinds GL numbers as samplers, and those of cube, volume and depth maps.
struct SamplerKindCase {
    const char* name;
    // The GLSL keyword, pasted into the declaration of the probe sampler.
    const char* type;
    // Of the probe sampler; its green reads 1 from the probe texture.
    const char* lookup;
    // Has to be the texture target that the sampler type reads, or the probe would find no texture
    // on its unit.
    GLenum target;
    // Set for the shadow kinds, which need a depth texture with comparison switched on.
    bool depth;
};

// gtest finds this overload through the namespace of the type, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SamplerKindCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.type << ")";
}

// A 1-texel texture on the unit: of the colour, or of a depth of 0.5 that
// compares less-or-equal (a lookup at 0.25 passes).
GLuint oneTexelTexture(GLenum target, bool depth, int unit, std::array<GLubyte, 4> rgba)
{
    // Lies above the 0.25 that the shadow lookups compare with it: 0.25 <= 0.5 passes and gives 1.
    static const GLfloat kDepth = 0.5f;
    GLuint name = 0;
    glGenTextures(1, &name);
    // The unit is selected before the bind, since a bind goes to the active unit. The texture
    // stays bound there for the draw, and the caller deletes it.
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    glBindTexture(target, name);
    // Nearest filtering is allowed on every target used here, also on rectangle textures, which
    // take no mipmap filter.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLenum format = depth ? GL_DEPTH_COMPONENT : GL_RGBA;
    const GLenum type = depth ? GL_FLOAT : GL_UNSIGNED_BYTE;
    const void* texel = depth ? static_cast<const void*>(&kDepth) : static_cast<const void*>(rgba.data());
    // With comparison on, the lookup gives 1 or 0 instead of the stored depth. Depth textures
    // default to luminance mode, which puts that result in red, green and blue alike, so the
    // probe's green can be read as for a colour texture.
    if (depth) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    }
    const GLint internal = depth ? GL_DEPTH_COMPONENT24 : GL_RGBA8;
    // Each target needs the upload call of its dimension; 2-D and rectangle textures share the
    // last one. A cube map is complete only with all six faces, whose enum values follow one
    // another from positive X.
    if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, internal, 1, 0, format, type, texel);
    else if (target == GL_TEXTURE_3D)
        glTexImage3D(target, 0, internal, 1, 1, 1, 0, format, type, texel);
    else if (target == GL_TEXTURE_CUBE_MAP_ARB)
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, internal, 1, 1, 0, format, type, texel);
    else
        glTexImage2D(target, 0, internal, 1, 1, 0, format, type, texel);
    // Leaves unit 0 active again, whichever unit the texture went to.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return name;
}

class GLSLSamplerKindTest : public GLSLProgramTest, public testing::WithParamInterface<SamplerKindCase> {};

// Each sampler takes a unit of its own, set in its uniform: drawn, the plain
// one reads its red texture and the probe its own texture on the other unit
// (two kinds of sampler on one unit would draw nothing at all).
TEST_P(GLSLSamplerKindTest, TakesAUnitOfItsOwnAndSamplesTheTextureThere)
{
    const SamplerKindCase& c = GetParam();
    // The extension line stands first because GLSL wants it ahead of any other code; the rectangle
    // samplers need it, and the other kinds are not affected. The shader puts the base texture's
    // red in red and the probe's green in green, so each channel tells of one sampler.
    const std::string fragment = std::string("#extension GL_ARB_texture_rectangle : enable\n"
                                             "uniform sampler2D base;\nuniform ")
        + c.type + " probe;\nvoid main() { gl_FragColor = vec4(texture2D(base, vec2(0.5)).r, " + c.lookup
        + ".g, 0.0, 1.0); }\n";
    const auto program = load("kind.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                               + fragment);
    ASSERT_NE(program->getProgramObject(), 0u);
    const int baseUnit = program->getSamplerUnit("base");
    const int probeUnit = program->getSamplerUnit("probe");
    // The two samplers share out units 0 and 1, in either order.
    EXPECT_EQ(std::min(baseUnit, probeUnit), 0);
    EXPECT_EQ(std::max(baseUnit, probeUnit), 1);
    const auto object = static_cast<GLhandleARB>(program->getProgramObject());
    for (const auto& [sampler, unit] : {std::pair<const char*, int>{"base", baseUnit}, {"probe", probeUnit}}) {
        GLint value = -1;
        glGetUniformivARB(object, glGetUniformLocationARB(object, sampler), &value);
        EXPECT_EQ(value, unit) << sampler;
    }
    EXPECT_EQ(program->getUniformLocation("probe"), -1) << "a sampler is no plain uniform";
    // The units are added to GL_TEXTURE0_ARB below, so a missing one, -1, has to stop the test
    // here.
    ASSERT_TRUE(baseUnit >= 0 && probeUnit >= 0);

    // The colours differ so that a mix-up shows: a probe that read the red texture would leave
    // green at 0. A depth texture ignores the colour passed to it.
    const GLuint base = oneTexelTexture(GL_TEXTURE_2D, false, baseUnit, {255, 0, 0, 255});
    const GLuint probe = oneTexelTexture(c.target, c.depth, probeUnit, {0, 255, 0, 255});
    glViewport(0, 0, 4, 4);
    // Blue is in neither texture, so a draw that GL refuses leaves (0, 0, 255, 255) and cannot be
    // taken for the expected yellow.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.useProgram(program);
    // With identity matrices the corners at -1 and 1 cover the whole 4 by 4 view, so the pixel
    // read at (2, 2) lies inside.
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    renderer.unuseProgram(program);
    EXPECT_EQ(GLTest::readPixel(2, 2), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
    // GL sets the binding of a deleted texture back to 0 in the current context, so the units need
    // no unbinding first.
    glDeleteTextures(1, &base);
    glDeleteTextures(1, &probe);
}

// The direction (1.0, 0.2, 0.3) is longest in x and picks the positive X face of the cube. In the
// shadow lookups the third coordinate, 0.25, is the value compared. Rectangle coordinates count
// texels, so 0.5 is the middle of the only one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GLSLSamplerKindTest,
    testing::Values(
        SamplerKindCase{"Sampler1D", "sampler1D", "texture1D(probe, 0.5)", GL_TEXTURE_1D, false},
        SamplerKindCase{"Sampler3D", "sampler3D", "texture3D(probe, vec3(0.5))", GL_TEXTURE_3D, false},
        SamplerKindCase{"SamplerCube", "samplerCube", "textureCube(probe, vec3(1.0, 0.2, 0.3))",
                        GL_TEXTURE_CUBE_MAP_ARB, false},
        SamplerKindCase{"Sampler1DShadow", "sampler1DShadow", "shadow1D(probe, vec3(0.5, 0.0, 0.25))",
                        GL_TEXTURE_1D, true},
        SamplerKindCase{"Sampler2DShadow", "sampler2DShadow", "shadow2D(probe, vec3(0.5, 0.5, 0.25))",
                        GL_TEXTURE_2D, true},
        SamplerKindCase{"Sampler2DRect", "sampler2DRect", "texture2DRect(probe, vec2(0.5))",
                        GL_TEXTURE_RECTANGLE_ARB, false},
        SamplerKindCase{"Sampler2DRectShadow", "sampler2DRectShadow",
                        "shadow2DRect(probe, vec3(0.5, 0.5, 0.25))", GL_TEXTURE_RECTANGLE_ARB, true}),
    TestSupport::CaseName());

// One float uniform a program, the program's only one (at GL's first
// location): each setter sets it, a matrix transposed where asked.
struct UniformSetterCase {
    const char* name;
    // Also the key into kUses, whose at() throws for a type it does not list.
    const char* type;
    // Called while the program is in use. The pointer leads to 16 floats, 1 to 16; the setters
    // that take single numbers ignore it.
    std::function<void(Rend::GLSLProgram&, const float*)> set;
    // In the order GL gives back, which for a matrix is column by column. Its length decides how
    // many of the values read are compared.
    std::vector<float> expected;
};

void PrintTo(const UniformSetterCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.type << ")";
}

// Every element of the uniform in the colour, so that none is left out.
const std::map<std::string, std::string> kUses = {
    {"float", "vec4(u)"}, {"vec2", "u.xyxy"}, {"vec3", "u.xyzx"}, {"vec4", "u"},
    {"mat2", "u[0].xyxy + u[1].xyxy"}, {"mat3", "u[0].xyzx + u[1].xyzx + u[2].xyzx"},
    {"mat4", "u[0] + u[1] + u[2] + u[3]"}};

class GLSLUniformSetterTest : public GLSLProgramTest, public testing::WithParamInterface<UniformSetterCase> {};

TEST_P(GLSLUniformSetterTest, SetsTheUniform)
{
    const UniformSetterCase& c = GetParam();
    const std::string fragment = std::string("uniform ") + c.type + " u;\nvoid main() { gl_FragColor = "
        + kUses.at(c.type) + "; }\n";
    const auto program = load("set.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                              + fragment);
    ASSERT_GE(program->getUniformLocation("u"), 0);
    // All different, so that a swapped or skipped element shows; 16 is enough for the largest
    // type, mat4.
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // GL sets uniforms on the program in use, so this has to come before the setter.
    renderer.useProgram(program);
    c.set(*program, values);
    renderer.unuseProgram(program);
    // GL writes as many floats as the uniform has and is told no limit, so there is room for a
    // mat4 whatever the type. An element that GL did not write stays -1.
    std::vector<float> read(16, -1.0f);
    glGetUniformfvARB(static_cast<GLhandleARB>(program->getProgramObject()), program->getUniformLocation("u"),
                      read.data());
    // For a vec2 the first two values are kept and compared, and the fourteen left at -1 are cut
    // off.
    read.resize(c.expected.size());
    EXPECT_EQ(read, c.expected);
}

// The plain setters pass numbers from 7 up, unlike the start of the shared array. Transposed cases
// read the input as rows: for a mat2, 1 2 3 4 is the rows (1, 2) and (3, 4), which come back by
// columns as 1 3 2 4.
INSTANTIATE_TEST_SUITE_P(
    Setters, GLSLUniformSetterTest,
    testing::Values(
        UniformSetterCase{"Float", "float", [](Rend::GLSLProgram& p, const float*) { p.setUniform1f("u", 7); },
                          {7}},
        UniformSetterCase{"Vec2", "vec2", [](Rend::GLSLProgram& p, const float*) { p.setUniform2f("u", 7, 8); },
                          {7, 8}},
        UniformSetterCase{"Vec3", "vec3",
                          [](Rend::GLSLProgram& p, const float*) { p.setUniform3f("u", 7, 8, 9); }, {7, 8, 9}},
        UniformSetterCase{"Vec4", "vec4",
                          [](Rend::GLSLProgram& p, const float*) { p.setUniform4f("u", 7, 8, 9, 10); },
                          {7, 8, 9, 10}},
        UniformSetterCase{"FloatArray", "float", [](Rend::GLSLProgram& p, const float* v) { p.setUniform1fv("u", v); },
                          {1}},
        UniformSetterCase{"Vec2Array", "vec2", [](Rend::GLSLProgram& p, const float* v) { p.setUniform2fv("u", v); },
                          {1, 2}},
        UniformSetterCase{"Vec3Array", "vec3", [](Rend::GLSLProgram& p, const float* v) { p.setUniform3fv("u", v); },
                          {1, 2, 3}},
        UniformSetterCase{"Vec4Array", "vec4", [](Rend::GLSLProgram& p, const float* v) { p.setUniform4fv("u", v); },
                          {1, 2, 3, 4}},
        UniformSetterCase{"Matrix2", "mat2",
                          [](Rend::GLSLProgram& p, const float* v) { p.setUniformMatrix2fv("u", false, v); },
                          {1, 2, 3, 4}},
        UniformSetterCase{"Matrix2Transposed", "mat2",
                          [](Rend::GLSLProgram& p, const float* v) { p.setUniformMatrix2fv("u", true, v); },
                          {1, 3, 2, 4}},
        UniformSetterCase{"Matrix3Transposed", "mat3",
                          [](Rend::GLSLProgram& p, const float* v) { p.setUniformMatrix3fv("u", true, v); },
                          {1, 4, 7, 2, 5, 8, 3, 6, 9}},
        UniformSetterCase{"Matrix4", "mat4",
                          [](Rend::GLSLProgram& p, const float* v) { p.setUniformMatrix4fv("u", false, v); },
                          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}),
    TestSupport::CaseName());

// An int is no float uniform: it has no location to set, and setting it as
// a float asks nothing of GL (which would refuse it).
TEST_F(GLSLProgramTest, AnIntUniformIsNotAmongTheFloatUniforms)
{
    // The int takes part in the colour and so stays active: it is left out for its type, not
    // because the compiler dropped it.
    const auto program = load("int.glsl", std::string("#vertexprogram\n") + kVertex
                                              + "#fragmentprogram\nuniform int n;\nuniform float f;\n"
                                                "void main() { gl_FragColor = vec4(float(n) * f); }\n");
    ASSERT_NE(program->getProgramObject(), 0u);
    EXPECT_EQ(program->getUniformLocation("n"), -1);
    EXPECT_GE(program->getUniformLocation("f"), 0);
    renderer.useProgram(program);
    // If this reached GL it would raise an error, which the check in TearDown would report.
    program->setUniform1f("n", 2.0f);
    renderer.unuseProgram(program);
}

// Every attribute the vertex part reads is found where GL put it, the first
// GL lists among them (no built-in one is read, which would come first).
TEST_F(GLSLProgramTest, EveryAttributeIsFoundAtItsLocation)
{
    // All three attributes affect the output, two through the colour and one through the position,
    // so the compiler has to keep them.
    const auto program = load("attributes.glsl", std::string("#vertexprogram\n")
                                                     + "attribute float weight;\nattribute vec2 offset;\n"
                                                       "attribute vec3 tint;\n"
                                                       "void main() { gl_FrontColor = vec4(tint * weight, 1.0);\n"
                                                       "gl_Position = vec4(offset, 0.0, 1.0); }\n"
                                                       "#fragmentprogram\nvoid main() { gl_FragColor = gl_Color; }\n");
    ASSERT_NE(program->getProgramObject(), 0u);
    const auto handle = static_cast<GLhandleARB>(program->getProgramObject());
    for (const char* name : {"weight", "offset", "tint"}) {
        const GLint location = glGetAttribLocationARB(handle, name);
        // Without this, a name unknown to both sides would compare -1 with -1 and pass.
        ASSERT_GE(location, 0) << name;
        EXPECT_EQ(program->getAttributeLocation(name), location) << name;
    }
}

// A program's only attribute, at GL's first location, sets the position of
// a point, drawn by each setter: every element moves it, so none is dropped.
struct AttributeSetterCase {
    const char* name;
    const char* type;
    // A GLSL expression that makes the clip position out of the attribute a, using each of its
    // components.
    const char* position;
    // Called between glBegin and glEnd, where it stands in for the vertex call.
    std::function<void(Rend::GLSLProgram&)> set;
};

void PrintTo(const AttributeSetterCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.type << ")";
}

class GLSLAttributeSetterTest : public GLSLProgramTest, public testing::WithParamInterface<AttributeSetterCase> {};

// At location 0 the attribute is the vertex itself: its setter emits the point.
TEST_P(GLSLAttributeSetterTest, PlacesThePoint)
{
    const AttributeSetterCase& c = GetParam();
    const auto program = load("point.glsl", std::string("#vertexprogram\nattribute ") + c.type
                                                + " a;\nvoid main() { gl_Position = " + c.position
                                                + "; }\n#fragmentprogram\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // Checked before drawing, because at another location the setter would only store a value and
    // no point would be drawn.
    ASSERT_EQ(program->getAttributeLocation("a"), 0);
    glViewport(0, 0, 8, 8);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.useProgram(program);
    // Until glEnd, GL accepts little besides vertex data and refuses queries, so the setter has to
    // know the location already.
    glBegin(GL_POINTS);
    c.set(*program);
    glEnd();
    renderer.unuseProgram(program);
    // Clip (-0.375, 0.375) is the centre of pixel (2, 5) of the 8 by 8 view.
    EXPECT_EQ(GLTest::readPixel(2, 5), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // The mirrored position, clip (0.375, -0.375), would light this pixel, so it shows a swapped
    // pair of coordinates.
    EXPECT_EQ(GLTest::readPixel(5, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

// All four arrays lead to clip (-0.375, 0.375) through their case's expression. The last two
// divide by a w of 2: -0.75 / 2 = -0.375, and for four elements (0.25 + 0.5) / 2 = 0.375.
const float kAttribute1[] = {-0.375f};
const float kAttribute2[] = {-0.375f, 0.375f};
const float kAttribute3[] = {-0.75f, 0.75f, 2.0f};
const float kAttribute4[] = {-0.75f, 0.25f, 0.5f, 2.0f};

// Each array case uses the expression and the numbers of its plain counterpart, so both kinds of
// setter have to hit the same pixel.
INSTANTIATE_TEST_SUITE_P(
    AttributeSetters, GLSLAttributeSetterTest,
    testing::Values(
        AttributeSetterCase{"Float", "float", "vec4(a, -a, 0.0, 1.0)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib1f("a", -0.375f); }},
        AttributeSetterCase{"Vec2", "vec2", "vec4(a, 0.0, 1.0)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib2f("a", -0.375f, 0.375f); }},
        AttributeSetterCase{"Vec3", "vec3", "vec4(a.xy, 0.0, a.z)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib3f("a", -0.75f, 0.75f, 2.0f); }},
        AttributeSetterCase{"Vec4", "vec4", "vec4(a.x, a.y + a.z, 0.0, a.w)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib4f("a", -0.75f, 0.25f, 0.5f, 2.0f); }},
        AttributeSetterCase{"FloatArray", "float", "vec4(a, -a, 0.0, 1.0)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib1fv("a", kAttribute1); }},
        AttributeSetterCase{"Vec2Array", "vec2", "vec4(a, 0.0, 1.0)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib2fv("a", kAttribute2); }},
        AttributeSetterCase{"Vec3Array", "vec3", "vec4(a.xy, 0.0, a.z)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib3fv("a", kAttribute3); }},
        AttributeSetterCase{"Vec4Array", "vec4", "vec4(a.x, a.y + a.z, 0.0, a.w)",
                            [](Rend::GLSLProgram& p) { p.setVertexAttrib4fv("a", kAttribute4); }}),
    TestSupport::CaseName());

// A driver without GLSL: a program does nothing, however it is asked to
// build. Mesa still loads the entry points, so a call past the check would
// pass unseen but for the program object it makes.
TEST_F(GLSLProgramTest, WithoutShaderObjectsNothingIsBuiltOrBound)
{
    // Keeps GLEW's global flag and puts it back on every way out of the test, an exception
    // included. It has to be made before the flag is cleared, or it would keep the cleared value.
    struct Flag {
        GLboolean kept = __GLEW_ARB_shader_objects;
        ~Flag() { __GLEW_ARB_shader_objects = kept; }
    } flag;
    __GLEW_ARB_shader_objects = GL_FALSE;
    const auto program = load("plain.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                                + samplerFragment(1));
    // Building and binding are asked for directly as well, so that the check is met on each way in
    // and not only on loading.
    program->build();
    program->bind();
    EXPECT_EQ(program->getProgramObject(), 0u);
    EXPECT_EQ(program->getSamplerUnit("s0"), -1);
    EXPECT_EQ(GLTest::getInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLSLProgramTest, UseProgramSetsTimeFromTheRenderersClock)
{
    const auto program = load("time.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                               + samplerFragment(1));
    // The clock is set first because useProgram is what hands its value to the uniform named time.
    renderer.setTime(12.5);
    renderer.useProgram(program);
    EXPECT_TRUE(renderer.isProgramInUse());
    EXPECT_EQ(GLTest::getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(program->getProgramObject()));
    float time = 0;
    glGetUniformfvARB(static_cast<GLhandleARB>(program->getProgramObject()), program->getUniformLocation("time"),
                      &time);
    // 12.5 has an exact float form, so the change from double loses nothing.
    EXPECT_FLOAT_EQ(time, 12.5f);
    renderer.unuseProgram(program);
    EXPECT_FALSE(renderer.isProgramInUse());
    EXPECT_FALSE(renderer.getCurrentProgram());
    EXPECT_EQ(GLTest::getInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLSLProgramTest, AFragmentReuseCompilesOnlyTheVertexShader)
{
    const auto first = load("blur.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                             + samplerFragment(1));
    // The marker names a loaded program in place of giving text, so blur.glsl has to be loaded
    // before this one. Both programs then hold the same fragment shader object, and the second has
    // no fragment source of its own.
    const auto second = load("other.glsl", std::string("#vertexprogram\n") + kVertex
                                               + "#fragmentprogram(:blur.glsl)\n");
    EXPECT_NE(second->getProgramObject(), 0u);
    EXPECT_EQ(second->getFragmentShader(), first->getFragmentShader());
    EXPECT_NE(second->getVertexShader(), first->getVertexShader());
    EXPECT_TRUE(second->getFragmentSource().empty());

    // The vertex text is no valid GLSL either, yet the error is about the unknown name: the
    // reference is resolved before a compile error could be reported.
    TestSupport::expectRuntimeError(
        [&] { load("lost.glsl", "#vertexprogram\nx\n#fragmentprogram(:none.glsl)"); },
        "Malformed GLSL shader.\nFragment Shader names no loaded program: none.glsl");
}

TEST_F(GLSLProgramTest, AMissingSectionIsBuiltAtTheFirstBindAndFailsWithTheLog)
{
    // With no fragment section, load() neither builds nor throws; the program object stays 0 until
    // the first bind.
    const auto program = load("half.glsl", std::string("#vertexprogram\n") + kVertex);
    EXPECT_EQ(program->getProgramObject(), 0u);
    try {
        program->bind();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start, so this asks that the message begin
        // with the log's heading and the program's name.
        EXPECT_EQ(std::string(e.what()).rfind("GLSL LOG:\nName: half.glsl\n", 0), 0u) << e.what();
    }
    // The bind went to the program directly and not through the renderer, so the test itself puts
    // GL back to no program.
    glUseProgramObjectARB(0);
}

TEST_F(GLSLProgramTest, AFailedCompileThrowsTheLog)
{
    try {
        // Both sections are there, so the build happens inside load() and the error comes from
        // there.
        load("bad.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\nvoid main() { oops }\n");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("GLSL LOG:\nName: bad.glsl\n", 0), 0u) << message;
        // What follows the heading is the driver's own wording, so only the heading and the indent
        // are checked.
        EXPECT_NE(message.find("\nFragment Shader:\n\t"), std::string::npos) << message;
    }
}

// A texture state binds by sampler while a program is in use; a sampler the
// program does not have, or a ninth one, binds nothing.
TEST_F(GLSLProgramTest, TextureStatesBindBySamplerWhileAProgramIsInUse)
{
    // Nine samplers take units 0 to 8, one more than the renderer binds textures for.
    const auto program = load("nine.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                               + samplerFragment(9));
    renderer.useProgram(program);
    Core::Ref<Rend::Texture> texture(new GLTest::SolidTexture("t", {9, 9, 9, 255}));
    Rend::TextureState state;
    state.setEnabled(true);
    // Unit 6 is a decoy: while a program is in use the sampler name decides, so the texture goes
    // to the unit of s2 and unit 6 stays empty.
    state.setUnit(6);
    state.setTexture(texture);
    state.setSamplerName("s2");
    renderer.applyTextureState(&state);
    const int unit = program->getSamplerUnit("s2");
    EXPECT_EQ(renderer.getBoundTexture(unit), texture);
    EXPECT_FALSE(renderer.getBoundTexture(6)) << "bound by unit, not by sampler";
    renderer.unapplyTextureState(&state);
    EXPECT_FALSE(renderer.getBoundTexture(unit));

    // Starts from empty units, so that whatever is found bound below came from the unknown
    // sampler.
    renderer.unbindAllTextures();
    state.setSamplerName("unknown");
    renderer.applyTextureState(&state);
    for (int u = 0; u < Rend::Renderer::kTextureUnits; ++u)
        EXPECT_FALSE(renderer.getBoundTexture(u));
    // A sampler that is not found must not leave another unit selected either.
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);

    // Which sampler holds unit 8 depends on the order in which GL lists them, so it is looked up.
    // The assertion after the loop keeps an empty name from passing as a sampler that binds
    // nothing.
    std::string ninth;
    for (int i = 0; i < 9; ++i)
        if (program->getSamplerUnit("s" + std::to_string(i)) == 8)
            ninth = "s" + std::to_string(i);
    ASSERT_FALSE(ninth.empty());
    renderer.bindTextureToSampler(ninth, texture);
    for (int u = 0; u < Rend::Renderer::kTextureUnits; ++u)
        EXPECT_FALSE(renderer.getBoundTexture(u));
    renderer.unuseProgram(program);
    // Without a program in use nothing binds by sampler.
    renderer.bindTextureToSampler("s0", texture);
    EXPECT_FALSE(renderer.getBoundTexture(0));
}

// Shader order: program first; restore unbinds the textures while the
// program is still in use, then undoes every program state.
TEST_F(GLSLProgramTest, AShaderRestoresTexturesBeforeItsProgramsAndAllProgramStates)
{
    std::vector<Core::Ref<Rend::GLSLProgram>> programs;
    Rend::Shader shader;
    Core::Ref<Rend::Texture> texture(new GLTest::SolidTexture("t", {9, 9, 9, 255}));
    // A plain pointer only until addState below wraps it in a Ref; it is kept so that the setters
    // of the derived class can be called first.
    auto* textureState = new Rend::TextureState;
    textureState->setEnabled(true);
    textureState->setSamplerName("s0");
    textureState->setTexture(texture);
    // Added ahead of the programs on purpose: the order checked below has to come from the kind of
    // state, not from the order of adding.
    shader.addState(Core::Ref<Rend::State>(new Rend::BlendState));
    for (int i = 0; i < 4; ++i) {
        programs.push_back(load("p" + std::to_string(i), std::string("#vertexprogram\n") + kVertex
                                                             + "#fragmentprogram\n" + samplerFragment(1)));
        auto* state = new Rend::ProgramState;
        state->setEnabled(true);
        state->setProgram(programs.back());
        shader.addState(Core::Ref<Rend::State>(state));
    }
    shader.addState(Core::Ref<Rend::State>(textureState));
    ASSERT_EQ(shader.getStates().front()->getKind(), Rend::StateKind::Program);
    // The four programs fill places 0 to 3, so the blend state, though added first, stands at 4.
    ASSERT_EQ(shader.getStates()[4]->getKind(), Rend::StateKind::Blend);

    shader.apply(renderer);
    // The last program applied is the first one added (they stand B, A).
    EXPECT_EQ(renderer.getCurrentProgram(), programs.front());
    // s0 is the only sampler of each program and so has unit 0.
    EXPECT_EQ(renderer.getBoundTexture(0), texture);
    shader.restore(renderer);
    EXPECT_FALSE(renderer.getBoundTexture(0)) << "the sampler was still known when the texture was unbound";
    // Four program states were applied one over another; restoring ends with none in use and does
    // not stop at an earlier one.
    EXPECT_FALSE(renderer.isProgramInUse());
    EXPECT_FALSE(renderer.getCurrentProgram());
    EXPECT_EQ(GLTest::getInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLSLProgramTest, FindProgramGivesTheFirstOfANameAndRemoveTheFirstEntry)
{
    // Neither program is loaded: the lookup goes by name alone and needs nothing built.
    Core::Ref<Rend::Program> a(new Rend::GLSLProgram), b(new Rend::GLSLProgram);
    a->setName("same");
    b->setName("same");
    renderer.addProgram(a);
    renderer.addProgram(b);
    EXPECT_EQ(renderer.findProgram("same"), a);
    EXPECT_FALSE(renderer.findProgram(""));
    // Only the entry of a goes; b, hidden behind it under the same name, is now the one found.
    renderer.removeProgram(a);
    EXPECT_EQ(renderer.findProgram("same"), b);
    // A null program is accepted and leaves none in use.
    renderer.useProgram(nullptr);
    EXPECT_FALSE(renderer.isProgramInUse());
}

TEST_F(GLSLProgramTest, CombineTakesOneProgramsVertexAndAnothersFragmentShader)
{
    const auto first = load("a.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                          + samplerFragment(1));
    const auto second = load("b.glsl", std::string("#vertexprogram\n") + kVertex + "#fragmentprogram\n"
                                           + samplerFragment(2));
    // The new program shares the shader objects of its two sources and does not compile them
    // again.
    const auto both = Rend::GLSLProgram::combine(first, second);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->getVertexShader(), first->getVertexShader());
    EXPECT_EQ(both->getFragmentShader(), second->getFragmentShader());
    // s1 is declared only in the second program's fragment text, so finding it shows that the
    // combined program looked up its own samplers after linking.
    EXPECT_GE(both->getSamplerUnit("s1"), 0);
    // With one part missing the result is null, not an exception.
    EXPECT_FALSE(Rend::GLSLProgram::combine(first, nullptr));
}

}
