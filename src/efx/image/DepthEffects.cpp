/*
 * Runs screen-wide GLSL passes that combine a picture with its depth texture, one for depth of
 * field and one for ambient occlusion. Both effects resolve their textures and the program's name
 * in init. Their draw builds a texture list and a uniform callback and leaves the rest to
 * drawDepthPass, which finds the program by name and submits the pass. Variable names double as
 * sampler or uniform names, so renaming one means changing the shader too.
 */
#include "efx/image/DepthEffects.h"

#include "efx/image/EffectVariables.h"
#include "efx/image/ScreenPass.h"

#include <functional>
#include <string>
#include <vector>

namespace EFX {

namespace {

// Their result replaces what lies under the quad.
constexpr std::int32_t kOpaque = 13;

ScreenTexture sampled(const Core::Ref<Rend::Texture>& texture, const char* sampler, unsigned setup)
{
    return {texture, ScreenTexture::Binding::RendererSampler, sampler, 0, setup, nullptr};
}

// Clamping makes samples beyond the border repeat the edge texel instead of wrapping round to the
// opposite side.
ScreenTexture picture(const Core::Ref<Rend::Texture>& texture, const char* sampler)
{
    return sampled(texture, sampler, TextureSetup::kClampToEdge);
}

// Depth is read as plain values, without comparison.
ScreenTexture depthValues(const Core::Ref<Rend::Texture>& texture)
{
    return sampled(texture, "Depth", TextureSetup::kCompareNone | TextureSetup::kClampToEdge);
}

// Takes the list and the callback by value so that they can be moved into the pass. If the program
// is not found, it returns before anything is drawn.
void drawDepthPass(Rend::Renderer& renderer, const std::string& programName, std::vector<ScreenTexture> textures,
                   std::function<void(Rend::GLSLProgram&)> uniforms)
{
    ScreenPass pass;
    pass.program = findGLSLProgram(renderer, programName);
    if (!pass.program)
        return;
    pass.drawMode = kOpaque;
    pass.uniforms = std::move(uniforms);
    pass.textures = std::move(textures);
    pass.activateUnit0 = true;
    drawScreenPass(renderer, pass);
}

// Uses one name for both the variable and the vec2 uniform, so the two have to stay the same.
void setVector2(Rend::GLSLProgram& program, Core::VariableMap& map, const char* name, float t)
{
    const Math::Vector2 v = evaluateVector2(map, name, t);
    program.setUniform2f(name, v.x, v.y);
}

// Shared by both effects, so that they start from the same near and far planes.
void declareCameraRange(Core::VariableMap& map)
{
    declareVector2(map, "CameraRange", "z-near, z-far", Math::Vector2(1.0f, 256.0f));
}

}

DepthOfFieldEffect::DepthOfFieldEffect()
{
    declareString(*this, "Base", "texture", VariableFlag::kResourceName);
    declareString(*this, "Depth", "texture", VariableFlag::kResourceName);
    declareString(*this, "Blurred", "texture", VariableFlag::kResourceName);
    declareCameraRange(*this);
    declareFloat(*this, "Aperture", "aperture", 1.0f);
    declareFloat(*this, "FocalLength", "focal length", 0.1f);
    declareFloat(*this, "PlaneInFocus", "plane in focus", 0.1f);
}

// Keeps the program's name rather than a handle, since drawDepthPass looks the program up itself.
void DepthOfFieldEffect::init()
{
    m_base = findTextureNamedBy(*this, "Base");
    m_depth = findTextureNamedBy(*this, "Depth");
    m_blurred = findTextureNamedBy(*this, "Blurred");
    m_program = neededProgram();
    initDrawMode();
}

// m_program keeps its text, but the empty textures are enough to stop draw until the next init.
void DepthOfFieldEffect::release()
{
    m_base.reset();
    m_depth.reset();
    m_blurred.reset();
}

void DepthOfFieldEffect::draw(Rend::Renderer& renderer, float t)
{
    // All three textures are required; with one missing, nothing is drawn.
    if (!m_base || !m_depth || !m_blurred)
        return;
    drawDepthPass(renderer, m_program,
                  {picture(m_base, "Base"), depthValues(m_depth), picture(m_blurred, "Blurred")},
                  [this, t](Rend::GLSLProgram& program) {
                      // Evaluated when the callback runs, at the t captured by value, so changes
                      // to these variables show without a new init.
                      for (const char* name : {"Aperture", "FocalLength", "PlaneInFocus"})
                          program.setUniform1f(name, evaluateFloat(*this, name, t));
                      setVector2(program, *this, "CameraRange", t);
                  });
}

// The program's file name is written only here, and init gets it through neededProgram; a change
// here therefore reaches draw after the next init.
std::vector<Need> DepthOfFieldEffect::needs() const
{
    return {Need::program("dof.glsl"), Need::variable("Base"), Need::variable("Depth"), Need::variable("Blurred")};
}

// "ScreenSize" is a plain variable that starts at 1024 by 1024. It is passed on as set and does
// not follow the viewport or the size of the textures.
SSAOEffect::SSAOEffect()
{
    declareString(*this, "Base", "texture", VariableFlag::kResourceName);
    declareString(*this, "Depth", "texture", VariableFlag::kResourceName);
    declareCameraRange(*this);
    declareVector2(*this, "ScreenSize", "width, height", Math::Vector2(1024.0f, 1024.0f));
}

// Sets up no draw mode, as drawDepthPass puts kOpaque into every pass it builds.
void SSAOEffect::init()
{
    m_base = findTextureNamedBy(*this, "Base");
    m_depth = findTextureNamedBy(*this, "Depth");
    m_program = neededProgram();
}

void SSAOEffect::release()
{
    m_base.reset();
    m_depth.reset();
}

void SSAOEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_base || !m_depth)
        return;
    drawDepthPass(renderer, m_program, {picture(m_base, "Base"), depthValues(m_depth)},
                  [this, t](Rend::GLSLProgram& program) {
                      setVector2(program, *this, "CameraRange", t);
                      setVector2(program, *this, "ScreenSize", t);
                  });
}

std::vector<Need> SSAOEffect::needs() const
{
    return {Need::program("ssao.glsl"), Need::variable("Base"), Need::variable("Depth")};
}

}
