/*
 * Checks that a material's state line survives being written to a package and read back, by
 * applying the material and asking GL what state it leaves. Each table row pairs one line with the
 * GL values expected from it. The parameterised test wraps the line in a small script, finds the
 * resulting shader, applies it and compares each value through one helper that picks the GL
 * getter. The order matters: the renderer is reset before the apply, and the queries run before
 * the restore.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "rend/Shader.h"
#include "rend/ShaderLibrary.h"
#include "rend/State.h"
#include "rend/Texture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A piece of GL state as a material line leaves it.
enum class Query { Enabled, Integer, TextureEnv, TextureParameter, TextureGen, EnvColour, Shininess };

// The meaning of the name depends on the query: a capability for Enabled, a coordinate such as
// GL_S for TextureGen, a face for Shininess, a component index for EnvColour, and otherwise the
// parameter passed to the getter.
struct Expected {
    Query query;
    GLenum name;
    // -1 is no GL value here but a mark for the mirror mode, which the test swaps for the result
    // of mirrorOnce().
    GLint value;
};

struct MaterialCase {
    std::string name;
    // A state line of the material "m", beside the internal texture "t".
    std::string line;
    // Only the state listed here is compared; anything else the line changes goes unchecked.
    std::vector<Expected> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaterialCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MaterialCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.line << ")";
}

constexpr GLint kOn = GL_TRUE;
constexpr GLint kOff = GL_FALSE;

// The mirror mode falls back to clamp where the driver lacks it, as the
// renderer does.
GLint mirrorOnce()
{
    // The GLEW flag is set only once GLEW is initialised, which needs a GL context. The table is
    // built before main, so it can't call this and holds -1 instead.
    return GLEW_ATI_texture_mirror_once ? GL_MIRROR_CLAMP_ATI : GL_CLAMP;
}

const MaterialCase kCases[] = {
    {"BlendWithAnEquation", "blend src_alpha one_minus_dst_alpha equation reverse_subtract",
     {{Query::Enabled, GL_BLEND, kOn},
      {Query::Integer, GL_BLEND_SRC, GL_SRC_ALPHA},
      {Query::Integer, GL_BLEND_DST, GL_ONE_MINUS_DST_ALPHA},
      {Query::Integer, GL_BLEND_EQUATION, GL_FUNC_REVERSE_SUBTRACT}}},
    {"BlendColours", "blend dst_color src_color",
     {{Query::Integer, GL_BLEND_SRC, GL_DST_COLOR}, {Query::Integer, GL_BLEND_DST, GL_SRC_COLOR}}},
    {"BlendConstants", "blend constant_alpha one_minus_constant_color equation min",
     {{Query::Integer, GL_BLEND_SRC, GL_CONSTANT_ALPHA},
      {Query::Integer, GL_BLEND_DST, GL_ONE_MINUS_CONSTANT_COLOR},
      {Query::Integer, GL_BLEND_EQUATION, GL_MIN}}},
    {"BlendSaturate", "blend src_alpha_saturate one_minus_src_color equation subtract",
     {{Query::Integer, GL_BLEND_SRC, GL_SRC_ALPHA_SATURATE},
      {Query::Integer, GL_BLEND_DST, GL_ONE_MINUS_SRC_COLOR},
      {Query::Integer, GL_BLEND_EQUATION, GL_FUNC_SUBTRACT}}},
    {"AlphaNotEqual", "alpha notequal 0.5",
     {{Query::Enabled, GL_ALPHA_TEST, kOn}, {Query::Integer, GL_ALPHA_TEST_FUNC, GL_NOTEQUAL}}},
    {"AlphaLessOrEqual", "alpha lequal 0", {{Query::Integer, GL_ALPHA_TEST_FUNC, GL_LEQUAL}}},
    {"DepthGreaterOrEqualWithoutWrites", "depth gequal write off",
     {{Query::Enabled, GL_DEPTH_TEST, kOn},
      {Query::Integer, GL_DEPTH_FUNC, GL_GEQUAL},
      {Query::Integer, GL_DEPTH_WRITEMASK, kOff}}},
    // The depth compares stand in another order than the alpha compares.
    {"DepthEqual", "depth equal", {{Query::Integer, GL_DEPTH_FUNC, GL_EQUAL}}},
    {"DepthNotEqual", "depth notequal", {{Query::Integer, GL_DEPTH_FUNC, GL_NOTEQUAL}}},
    {"DepthOff", "depth off", {{Query::Enabled, GL_DEPTH_TEST, kOff}}},
    {"CullFrontClockwise", "cull front front cw",
     {{Query::Enabled, GL_CULL_FACE, kOn},
      {Query::Integer, GL_CULL_FACE_MODE, GL_FRONT},
      {Query::Integer, GL_FRONT_FACE, GL_CW}}},
    {"CullBoth", "cull both", {{Query::Integer, GL_CULL_FACE_MODE, GL_FRONT_AND_BACK}}},
    {"ColoursTrackTheSpecularOfTheBack", "colors face back track specular",
     {{Query::Enabled, GL_COLOR_MATERIAL, kOn},
      {Query::Integer, GL_COLOR_MATERIAL_FACE, GL_BACK},
      {Query::Integer, GL_COLOR_MATERIAL_PARAMETER, GL_SPECULAR}}},
    {"ColoursTrackAmbientAndDiffuse", "colors face both track ambient_diffuse",
     {{Query::Integer, GL_COLOR_MATERIAL_FACE, GL_FRONT_AND_BACK},
      {Query::Integer, GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE}}},
    {"ColoursSetDirectly", "colors diffuse 1 0 0 1", {{Query::Enabled, GL_COLOR_MATERIAL, kOff}}},
    // Shininess is 0 to 128, both ends taken.
    {"ColoursAsShinyAsTheyGo", "colors shininess 128",
     {{Query::Shininess, GL_FRONT, 128}, {Query::Shininess, GL_BACK, 128}}},
    {"ColoursNotShinyOnTheFront", "colors shininess 0 face front", {{Query::Shininess, GL_FRONT, 0}}},
    {"TextureBlendWithItsColourMirroredFromTheEye", "texture t env blend color 0.5 0.25 0 1 wrap mirror generate eye",
     {{Query::TextureEnv, GL_TEXTURE_ENV_MODE, GL_BLEND},
      {Query::EnvColour, 0, 128},
      {Query::EnvColour, 1, 64},
      {Query::EnvColour, 2, 0},
      {Query::TextureParameter, GL_TEXTURE_WRAP_S, -1},
      {Query::TextureParameter, GL_TEXTURE_WRAP_T, -1},
      {Query::Enabled, GL_TEXTURE_GEN_S, kOn},
      {Query::TextureGen, GL_S, GL_EYE_LINEAR}}},
    {"TextureAddedToTheEdgeOnASphere", "texture t env add wrap edge generate sphere",
     {{Query::TextureEnv, GL_TEXTURE_ENV_MODE, GL_ADD},
      {Query::TextureParameter, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
      {Query::TextureParameter, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
      {Query::TextureGen, GL_T, GL_SPHERE_MAP}}},
    {"TextureDecalToTheBorderByReflection", "texture t env decal wrap border generate reflection",
     {{Query::TextureEnv, GL_TEXTURE_ENV_MODE, GL_DECAL},
      {Query::TextureParameter, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER},
      {Query::TextureGen, GL_R, GL_REFLECTION_MAP}}},
    {"TextureReplacedClampedByNormal", "texture t env replace wrap clamp generate normal",
     {{Query::TextureEnv, GL_TEXTURE_ENV_MODE, GL_REPLACE},
      {Query::TextureParameter, GL_TEXTURE_WRAP_T, GL_CLAMP},
      {Query::TextureGen, GL_S, GL_NORMAL_MAP}}},
    {"TextureByDefaultModulatesRepeatedFromTheObject", "texture t generate object",
     {{Query::TextureEnv, GL_TEXTURE_ENV_MODE, GL_MODULATE},
      {Query::TextureParameter, GL_TEXTURE_WRAP_S, GL_REPEAT},
      {Query::TextureGen, GL_Q, GL_OBJECT_LINEAR}}},
};

// The target matters only for TextureParameter. The texture queries read the active unit, so the
// material must still be applied when this is called.
GLint read(const Expected& expected, GLenum target)
{
    // A getter that GL refuses leaves this untouched, so the result is then 0.
    GLint value = 0;
    switch (expected.query) {
    case Query::Enabled: return glIsEnabled(expected.name);
    case Query::Integer: glGetIntegerv(expected.name, &value); return value;
    case Query::TextureEnv: glGetTexEnviv(GL_TEXTURE_ENV, expected.name, &value); return value;
    case Query::TextureParameter: glGetTexParameteriv(target, expected.name, &value); return value;
    case Query::TextureGen: glGetTexGeniv(expected.name, GL_TEXTURE_GEN_MODE, &value); return value;
    case Query::Shininess: {
        GLfloat shininess = 0.0f;
        // GL takes only GL_FRONT or GL_BACK here, not both at once, so a line that sets both faces
        // needs two entries.
        glGetMaterialfv(expected.name, GL_SHININESS, &shininess);
        return static_cast<GLint>(shininess);
    }
    case Query::EnvColour: {
        std::array<GLfloat, 4> colour{};
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour.data());
        // Scales a component to 256ths, with the cast cutting the fraction: 0.5 gives 128.5 and so
        // 128, 0.25 gives 64.5 and so 64. The name indexes the array and must be 0 to 3.
        return static_cast<GLint>(colour[expected.name] * 256.0f + 0.5f);
    }
    }
    return value;
}

// The parameter comes through WithParamInterface, not TestWithParam, because the fixture already
// brings testing::Test and a second copy of that base would be ambiguous.
class WriterMaterial : public WriterTest::Fixture, public testing::WithParamInterface<MaterialCase> {
protected:
    // GoogleTest runs this even when an ASSERT ends the test body early. The renderer is reset
    // before the base fixture tears down.
    void TearDown() override
    {
        m_renderer.resetStates();
        Fixture::TearDown();
    }

    GLTest::TestRenderer m_renderer;
};

// The material as written, read back and applied, leaves GL as its line
// says: the writer stores the values the renderer's tables give the words.
TEST_P(WriterMaterial, AppliesAsItsLineSays)
{
    const MaterialCase& c = GetParam();
    ASSERT_EQ(write("render\n    internal t 4 4\n    material m\n        " + c.line + "\n"), 0) << m_messages;
    // What the package read stays in the libraries while it lasts.
    const Core::Ref<Core::QBCFormat> package = readBack();
    const Core::Ref<Rend::Shader> shader = Rend::ShaderLibrary::instance()->find("m");
    ASSERT_TRUE(shader);
    // Stays 2D for lines without a texture. Otherwise the texture's own target is used, since wrap
    // modes must be queried on the target it is bound to.
    GLenum target = GL_TEXTURE_2D;
    for (const Core::Ref<Rend::State>& state : shader->getStates())
        if (const auto* texture = dynamic_cast<const Rend::TextureState*>(state.get()))
            target = texture->getTexture() ? static_cast<GLenum>(texture->getTexture()->getTarget()) : target;
    m_renderer.resetStates();
    shader->apply(m_renderer);
    for (const Expected& expected : c.expected) {
        // In the mirrored texture row, both the S and T entries hold -1 and become
        // GL_MIRROR_CLAMP_ATI or GL_CLAMP, depending on the driver.
        const GLint wanted = expected.value == -1 ? mirrorOnce() : expected.value;
        EXPECT_EQ(read(expected, target), wanted) << "query of 0x" << std::hex << expected.name;
    }
    // Must follow the queries, which would otherwise see the restored state and not the
    // material's.
    shader->restore(m_renderer);
    // GL keeps an error flag until it is read, so a check placed last also covers the apply, the
    // queries and the restore.
    GLTest::checkError("material");
}

// Each row becomes its own test. GoogleTest needs the generated names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WriterMaterial, testing::ValuesIn(kCases), TestSupport::CaseName());

}
