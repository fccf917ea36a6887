/*
 * Draws a texture through a GLSL program that is given a second texture as displacement map, along
 * with a scale, an offset and a texel size. init resolves both textures and the program, and draw
 * evaluates the variables at t and describes everything in one ScreenPass. All three handles must
 * be present, otherwise nothing is drawn.
 */
#include "efx/image/DisplacementEffect.h"

#include "efx/image/EffectVariables.h"
#include "efx/image/ScreenPass.h"

namespace EFX {

DisplacementEffect::DisplacementEffect()
{
    showDrawMode(*this);
    declareString(*this, "Displacement Map", "texture", VariableFlag::kResourceName);
    declareString(*this, "Texture", "texture", VariableFlag::kResourceName);
    declareVector2(*this, "Displacement Scale", "displacement scale", Math::Vector2(1.0f, 1.0f));
    declareVector2(*this, "Offset", "displacement offset", Math::Vector2(0.0f, 0.0f));
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    declareFloat(*this, "Width", "width", 640.0f);
    declareFloat(*this, "Height", "height", 480.0f);
}

void DisplacementEffect::init()
{
    m_displacementMap = findTextureNamedBy(*this, "Displacement Map");
    m_texture = findTextureNamedBy(*this, "Texture");
    m_program = findGLSLProgram(neededProgram());
    initDrawMode();
}

std::vector<Need> DisplacementEffect::needs() const
{
    return {Need::program("displacement.glsl"), Need::variable("Displacement Map"), Need::variable("Texture")};
}

// Dropping the program is enough to stop draw, although both textures are still held.
void DisplacementEffect::release()
{
    m_program.reset();
}

void DisplacementEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_displacementMap || !m_texture || !m_program)
        return;
    const Math::Vector2 scale = evaluateVector2(*this, "Displacement Scale", t);
    const Math::Vector2 offset = evaluateVector2(*this, "Offset", t);
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const float width = evaluateFloat(*this, "Width", t);
    const float height = evaluateFloat(*this, "Height", t);

    ScreenPass pass;
    // The quad below gets the same width and height, so it fills this space whatever the values
    // are. Halving "Width" to 320 leaves the picture's area alone but doubles the horizontal texel
    // size from 1/640 to 1/320.
    pass.space = {0.0f, width, 0.0f, height};
    pass.drawMode = getDrawMode();
    pass.program = m_program;
    // Refers to the locals above, so it is valid only while draw is running.
    pass.uniforms = [&](Rend::GLSLProgram& program) {
        program.setUniform2f("TexelSize", 1.0f / width, 1.0f / height);
        program.setUniform2f("Offset", offset.x, offset.y);
        program.setUniform2f("DisplacementScale", scale.x, scale.y);
    };
    pass.programColour = colour;
    // The map keeps its own wrap modes.
    pass.textures.push_back({m_displacementMap, ScreenTexture::Binding::ProgramUnit, "DisplacementMap", 0,
                             TextureSetup::kModulate, nullptr});
    pass.textures.push_back({m_texture, ScreenTexture::Binding::ProgramUnit, "Texture", 0,
                             TextureSetup::kRepeat | TextureSetup::kModulate, nullptr});
    // Index into the textures in the order they were pushed: 1 is "Texture", 0 the map. Reordering
    // the two pushes means changing this number.
    pass.picture = 1;
    pass.quad.x1 = width;
    pass.quad.y1 = height;
    drawScreenPass(renderer, pass);
}

}
