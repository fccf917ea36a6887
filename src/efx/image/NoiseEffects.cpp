/*
 * Implements three screen effects around patterns: tiled noise, dithering by a GLSL program, and a
 * dissolve with texture combiners and the alpha test. Each init() resolves names to handles, and
 * each draw() checks them, evaluates its variables and describes the work in a ScreenPass for
 * drawScreenPass. Noise also stores its texel size in init(), and dithering stores its clamped
 * mode, which later picks the table row in draw(). The table of dither modes ties together the
 * enum items, the program names and the size rule.
 */
#include "efx/image/NoiseEffects.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/EffectVariables.h"
#include "efx/image/ScreenPass.h"
#include "math/Scalar.h"
#include "img/Image.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureImage.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>

namespace EFX {

namespace {

// One row per mode: the constructor reads item, init() and needs() read program, and draw() reads
// sizeDivisor. The position of a row is the value stored in Dither, so reordering rows changes
// what stored values mean.
struct DitherMode {
    const char* item;
    const char* program;
    // "Size" is the viewport size divided by this, or its inverse for 0.
    float sizeDivisor;
};

// Indexed by the dither mode, which is the item's value.
constexpr std::array<DitherMode, 4> kDitherModes{{
    {"Average", "dither_average.glsl", 0.0f},
    {"Ordered", "dither_ordered.glsl", 4.0f},
    {"Random", "dither_random.glsl", 64.0f},
    {"AWP", "dither_awp.glsl", 32.0f},
}};
// Has to equal the index of the "Random" row. draw() likewise takes 0 to be "Average", so both
// depend on the table's order.
constexpr std::int32_t kRandomDither = 2;

// Unit 0: the texture's colour.
void combineTextureColour()
{
    // Only the colour is set up here; the alpha of this unit does not matter because unit 1
    // replaces it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
}

// Unit 1: that colour with the pattern's alpha.
void combinePatternAlpha()
{
    // GL_PREVIOUS_ARB is the result of unit 0, so the texture's colour passes through unchanged
    // while the alpha comes from the pattern. That alpha is what the alpha test in
    // DissolveEffect::draw compares.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
}

}

// Tries the known kinds of texture in turn and keeps 1 for a size it cannot tell. An image of 256
// by 128 gives (1 / 256, 1 / 128); a 1-D image of width 256 gives (1 / 256, 1), and the depth of a
// 3-D image is ignored.
Math::Vector2 texelSizeOf(const Rend::Texture& texture)
{
    float w = 1.0f;
    float h = 1.0f;
    if (const auto* image = dynamic_cast<const Rend::TextureImage*>(&texture)) {
        // A null picture is fine here: dynamic_cast of a null pointer gives null, so all three
        // branches are passed over and the result is (1, 1).
        const Img::Image* picture = image->getImage().get();
        if (const auto* one = dynamic_cast<const Img::Image1D*>(picture)) {
            w = static_cast<float>(one->getWidth());
        } else if (const auto* two = dynamic_cast<const Img::Image2D*>(picture)) {
            w = static_cast<float>(two->getWidth());
            h = static_cast<float>(two->getHeight());
        } else if (const auto* three = dynamic_cast<const Img::Image3D*>(picture)) {
            w = static_cast<float>(three->getWidth());
            h = static_cast<float>(three->getHeight());
        }
    } else if (const auto* internal = dynamic_cast<const Rend::InternalTexture*>(&texture)) {
        w = static_cast<float>(internal->getWidth());
        h = static_cast<float>(internal->getHeight());
    } else if (const auto* target = dynamic_cast<const Rend::PBufferTexture*>(&texture)) {
        // A texture read without a target has no size of its own.
        if (const Rend::PBuffer* buffer = target->getRenderTarget().get()) {
            w = static_cast<float>(buffer->getWidth());
            h = static_cast<float>(buffer->getHeight());
        }
    }
    return Math::Vector2(1.0f / w, 1.0f / h);
}

NoiseEffect::NoiseEffect()
{
    showDrawMode(*this);
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    declareVector2(*this, "Offset", "offset position", Math::Vector2(0.0f, 0.0f));
    declareString(*this, "Noise", "texture", VariableFlag::kResourceName);
}

void NoiseEffect::init()
{
    m_noise = findTextureNamedBy(*this, "Noise");
    // Without a texture the old texel size stays, which does no harm to drawing because draw()
    // then returns first.
    if (m_noise)
        m_texelSize = texelSizeOf(*m_noise);
    initDrawMode();
}

std::vector<Need> NoiseEffect::needs() const
{
    return {Need::variable("Noise")};
}

void NoiseEffect::release()
{
    m_noise.reset();
}

void NoiseEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_noise)
        return;
    // How many times the noise repeats across the viewport: 1024 pixels with a 256 texel texture
    // give 1024 * 1 / 256 = 4.
    const float scaleX = static_cast<float>(renderer.getViewportWidth()) * m_texelSize.x;
    const float scaleY = static_cast<float>(renderer.getViewportHeight()) * m_texelSize.y;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const Math::Vector2 offset = evaluateVector2(*this, "Offset", t);
    // Offset is in texels and becomes texture coordinates here: 64 on a 256 texel texture gives
    // 0.25. The second one is called tc because t is the time.
    const float s = offset.x * m_texelSize.x;
    const float tc = offset.y * m_texelSize.y;

    ScreenPass pass;
    pass.space = kScreenYDown;
    pass.drawMode = getDrawMode();
    pass.textures.push_back({m_noise, ScreenTexture::Binding::Unit, std::string(), 0,
                             TextureSetup::kModulate | TextureSetup::kRepeatOwnTarget, nullptr});
    // The span is added to the shift, so the shift moves the pattern without scaling it. With the
    // numbers above, s runs from 0.25 to 4.25; values beyond 1 need a repeating wrap mode to tile.
    pass.quad.s0 = s;
    pass.quad.t0 = tc;
    pass.quad.s1 = s + scaleX;
    pass.quad.t1 = tc + scaleY;
    pass.quad.colour = colour;
    drawScreenPass(renderer, pass);
}

DitherEffect::DitherEffect()
{
    showDrawMode(*this);
    declareString(*this, "Texture", "texture", VariableFlag::kResourceName);
    declareString(*this, "Pattern 1", "texture", VariableFlag::kResourceName);
    declareString(*this, "Pattern 2", "texture", VariableFlag::kResourceName);
    declareFloat(*this, "Treshold", "treshold", 0.5f);
    declareVector4(*this, "Color", "color", Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    Core::Ref<Core::EnumVariable> dither(new Core::EnumVariable);
    add("Dither", dither, "dithering modes");
    dither->setConstant(true);
    // init() picks the program by mode, so a change of mode has to run it again.
    dither->setReinitOnChange(true);
    for (std::size_t mode = 0; mode < kDitherModes.size(); ++mode)
        dither->addItem(kDitherModes[mode].item, static_cast<std::int32_t>(mode));
    // This runs init(), so the variables that init() reads by name have to be declared above, and
    // the items have to be added first. Position and the rectangle's size may follow because only
    // draw() reads them.
    dither->selectByName("Average");
    declareVector2(*this, "Position", "position", Math::Vector2(320.0f, 240.0f));
    declareInteger(*this, "Rect. Width", "width (in pixels)", 640, VariableFlag::kConstant);
    declareInteger(*this, "Rect. Height", "height (in pixels)", 480, VariableFlag::kConstant);
}

void DitherEffect::init()
{
    m_texture = findTextureNamedBy(*this, "Texture");
    m_pattern1 = findTextureNamedBy(*this, "Pattern 1");
    m_pattern2 = findTextureNamedBy(*this, "Pattern 2");
    Core::IntegerValue mode;
    evaluate("Dither", 0.0f, &mode);
    // Keeps the table index valid here and in draw(), whatever was stored: 7 becomes 3 and -1
    // becomes 0.
    m_ditherMode = Math::clamp(mode.value(), 0, static_cast<int>(kDitherModes.size()) - 1);
    m_program = findGLSLProgram(kDitherModes[static_cast<std::size_t>(m_ditherMode)].program);
    initDrawMode();
}

std::vector<Need> DitherEffect::needs() const
{
    std::vector<Need> needs{Need::variable("Texture")};
    // Lists all four programs, each tied to its own value of Dither, instead of just the current
    // one, so the list does not depend on init() having run.
    for (std::size_t mode = 0; mode < kDitherModes.size(); ++mode)
        needs.push_back(Need::programWhile(kDitherModes[mode].program, "Dither", static_cast<std::int32_t>(mode)));
    return needs;
}

void DitherEffect::release()
{
    m_program.reset();
    m_texture.reset();
    m_pattern1.reset();
    m_pattern2.reset();
}

void DitherEffect::draw(Rend::Renderer& renderer, float t)
{
    // The patterns are not tested here because a missing one is merely left out of the pass below.
    if (!m_texture || !m_program)
        return;
    const Math::Vector4 colour = evaluateVector4(*this, "Color", t);
    const float viewportWidth = static_cast<float>(renderer.getViewportWidth());
    const float viewportHeight = static_cast<float>(renderer.getViewportHeight());
    const float threshold = evaluateFloat(*this, "Treshold", t);
    const Math::Vector2 position = evaluateVector2(*this, "Position", t);
    const float halfWidth = static_cast<float>(evaluateInteger(*this, "Rect. Width", t)) / 2.0f;
    const float halfHeight = static_cast<float>(evaluateInteger(*this, "Rect. Height", t)) / 2.0f;
    const std::int32_t mode = m_ditherMode;
    // 0 for "Average", which is why the Size lambda has to branch on the mode before dividing.
    const float divisor = kDitherModes[static_cast<std::size_t>(mode)].sizeDivisor;

    ScreenPass pass;
    pass.saveEnables = false;
    pass.translate = true;
    pass.origin = position;
    pass.drawMode = getDrawMode();
    pass.program = m_program;
    pass.programColour = colour;
    pass.uniforms = [&](Rend::GLSLProgram& program) {
        program.setUniform1f("Treshold", threshold);
    };
    pass.textures.push_back({m_texture, ScreenTexture::Binding::RendererSampler, "Texture", 0, 0, nullptr});
    // "Average" takes no pattern, "Random" takes the first, and "Ordered" and "AWP" take both when
    // they are present.
    if (mode != 0) {
        if (m_pattern1)
            pass.textures.push_back({m_pattern1, ScreenTexture::Binding::RendererSampler, "Pattern1", 0,
                                     TextureSetup::kRepeat, nullptr});
        if (m_pattern2 && mode != kRandomDither)
            pass.textures.push_back({m_pattern2, ScreenTexture::Binding::RendererSampler, "Pattern2", 0,
                                     TextureSetup::kRepeat, nullptr});
    }
    // For a 640 by 480 viewport "Average" gets (1 / 640, 1 / 480), the size of a pixel, while
    // "Ordered" gets (640 / 4, 480 / 4) = (160, 120). The lambda refers to locals, so the pass has
    // to be drawn within this call.
    pass.uniformsAfterTextures = [&](Rend::GLSLProgram& program) {
        if (mode == 0)
            program.setUniform2f("Size", 1.0f / viewportWidth, 1.0f / viewportHeight);
        else
            program.setUniform2f("Size", viewportWidth / divisor, viewportHeight / divisor);
    };
    pass.activateUnit0 = true;
    pass.quad = centredQuad(halfWidth, halfHeight);
    drawScreenPass(renderer, pass);
}

DissolveEffect::DissolveEffect()
{
    declareString(*this, "Texture", "texture", VariableFlag::kResourceName);
    declareString(*this, "Pattern", "texture", VariableFlag::kResourceName);
    declareFloat(*this, "Dissolve", "dissolve", 0.5f);
}

void DissolveEffect::init()
{
    // The class's release() is empty, so these handles last until the next init() replaces them or
    // the effect is destroyed.
    m_pattern = findTextureNamedBy(*this, "Pattern");
    m_texture = findTextureNamedBy(*this, "Texture");
}

std::vector<Need> DissolveEffect::needs() const
{
    return {Need::variable("Texture"), Need::variable("Pattern")};
}

void DissolveEffect::draw(Rend::Renderer& renderer, float t)
{
    // The pattern sits on texture unit 1, which the fixed-function path reaches through
    // multitexturing.
    if (!m_texture || !m_pattern || !GLEW_ARB_multitexture)
        return;
    const float dissolve = evaluateFloat(*this, "Dissolve", t);

    ScreenPass pass;
    pass.space = kScreenYDown;
    // Neither combiner stage reads the primary colour, so the picture does not depend on the
    // current colour.
    pass.whiteColour = false;
    pass.blend = false;
    pass.twoPasses = false;
    // The unit numbers matter: the pattern's stage on unit 1 takes its colour from the stage
    // before it, so the texture has to be on unit 0.
    pass.textures.push_back({m_texture, ScreenTexture::Binding::Unit, std::string(), 0, 0,
                             combineTextureColour});
    pass.textures.push_back({m_pattern, ScreenTexture::Binding::Unit, std::string(), 1, 0,
                             combinePatternAlpha});
    // Fragments whose pattern alpha is at most Dissolve are drawn and the others are discarded. At
    // 0.5 an alpha of 0.3 shows and 0.7 does not; at 1 the whole texture shows. OpenGL clamps the
    // reference to the range 0 to 1, so a negative value still shows places with alpha 0.
    pass.beforeDraw = [dissolve] {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_LEQUAL, dissolve);
    };
    // Each texture unit has its own current coordinates in OpenGL, so the pattern needs them as
    // well as the texture.
    pass.quad.bothUnits = true;
    drawScreenPass(renderer, pass);
}

}
