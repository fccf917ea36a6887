/*
 * Draws textures through a GLSL program named by a variable: one effect shows a single texture on
 * a placed rectangle, the other mixes two textures. In both, init() turns the stored names into
 * handles, and draw() evaluates the variables at time t, fills a ScreenPass and hands it to
 * drawScreenPass. release() empties at least the program handle, and draw() returns early without
 * it, so a released effect draws nothing until init() finds the program again.
 */
#include "efx/image/FilterEffects.h"

#include "params/Value.h"
#include "efx/image/EffectVariables.h"
#include "efx/image/ScreenPass.h"

namespace EFX {

namespace {

// A program named by a variable, when GLSL is there; otherwise the handle
// stays as it is.
void findNamedProgram(Core::VariableMap& map, const char* variable, Core::Ref<Rend::GLSLProgram>& program)
{
    // After release() the handle left as it is here is an empty one, so without GLSL the effect's
    // draw() returns early.
    if (!hasGLSLExtensions())
        return;
    Core::StringValue name;
    map.evaluate(variable, 0.0f, &name);
    program = findGLSLProgram(name.value());
}

// Depth textures among them are then read as plain values.
constexpr unsigned kBlendTextureSetup =
    TextureSetup::kCompareNone | TextureSetup::kClampToEdge | TextureSetup::kModulate;

}

FilterEffect::FilterEffect()
{
    showDrawMode(*this);
    declareString(*this, "Texture", "texture", VariableFlag::kResourceName);
    declareString(*this, "Filter", "program", VariableFlag::kResourceName);
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    // These two feed the program's TexelSize and are separate from the size drawn, which comes
    // from the Rect. variables. 256 gives a step of 1 / 256 = 0.00390625.
    declareFloat(*this, "Width", "texture width", 256.0f);
    declareFloat(*this, "Height", "texture height", 256.0f);
    declareVector2(*this, "Position", "position", Math::Vector2(320.0f, 240.0f));
    declareInteger(*this, "Rect. Width", "width (in pixels)", 640, VariableFlag::kConstant);
    declareInteger(*this, "Rect. Height", "height (in pixels)", 480, VariableFlag::kConstant);
}

void FilterEffect::init()
{
    m_texture = findTextureNamedBy(*this, "Texture");
    findNamedProgram(*this, "Filter", m_program);
    initDrawMode();
}

void FilterEffect::release()
{
    m_program.reset();
}

void FilterEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || !m_program)
        return;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const float width = evaluateFloat(*this, "Width", t);
    const float height = evaluateFloat(*this, "Height", t);
    const Math::Vector2 position = evaluateVector2(*this, "Position", t);
    // Half extents, because the quad is centred on the origin set from Position. The defaults give
    // 320 and 240 around (320, 240), so x runs from 0 to 640 and y from 0 to 480. Dividing as
    // float keeps the half of an odd size: 641 gives 320.5.
    const float halfWidth = static_cast<float>(evaluateInteger(*this, "Rect. Width", t)) / 2.0f;
    const float halfHeight = static_cast<float>(evaluateInteger(*this, "Rect. Height", t)) / 2.0f;

    ScreenPass pass;
    pass.translate = true;
    pass.origin = position;
    pass.drawMode = getDrawMode();
    pass.program = m_program;
    pass.programColour = colour;
    // The lambda refers to the locals width and height, so the pass has to be drawn before this
    // function returns.
    pass.uniforms = [&](Rend::GLSLProgram& program) {
        // A zero size gives an infinite texel size, which is allowed.
        program.setUniform2f("TexelSize", 1.0f / width, 1.0f / height);
    };
    pass.textures.push_back({m_texture, ScreenTexture::Binding::ProgramUnit, "Texture0", 0,
                             TextureSetup::kModulate, nullptr});
    pass.quad = centredQuad(halfWidth, halfHeight);
    drawScreenPass(renderer, pass);
}

BlendEffect::BlendEffect()
{
    showDrawMode(*this);
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    declareString(*this, "Base", "texture", VariableFlag::kResourceName);
    declareString(*this, "Decal", "texture", VariableFlag::kResourceName);
    declareString(*this, "Blender", "program", VariableFlag::kResourceName);
}

void BlendEffect::init()
{
    m_base = findTextureNamedBy(*this, "Base");
    m_decal = findTextureNamedBy(*this, "Decal");
    findNamedProgram(*this, "Blender", m_program);
    initDrawMode();
}

void BlendEffect::release()
{
    m_program.reset();
    m_base.reset();
    m_decal.reset();
}

void BlendEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_base || !m_decal || !m_program)
        return;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);

    ScreenPass pass;
    pass.drawMode = getDrawMode();
    pass.program = m_program;
    pass.programColour = colour;
    // Both inputs get the same setup; the sampler name alone tells the program which one is the
    // base.
    pass.textures.push_back({m_base, ScreenTexture::Binding::ProgramUnit, "Texture0", 0,
                             kBlendTextureSetup, nullptr});
    pass.textures.push_back({m_decal, ScreenTexture::Binding::ProgramUnit, "Texture1", 0,
                             kBlendTextureSetup, nullptr});
    drawScreenPass(renderer, pass);
}

std::vector<Need> FilterEffect::needs() const
{
    // These are the two handles that draw() tests, so a change to that test belongs here too.
    return {Need::variable("Texture"), Need::variable("Filter")};
}

std::vector<Need> BlendEffect::needs() const
{
    return {Need::variable("Base"), Need::variable("Decal"), Need::variable("Blender")};
}

}
