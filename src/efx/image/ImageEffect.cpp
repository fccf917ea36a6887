/*
 * Draws one tinted and optionally textured rectangle on the virtual screen with fixed-function
 * OpenGL. init() looks the texture up by name; draw() evaluates the variables through slots, sets
 * the render state, applies the placement to the matrix and draws a quad centred on the origin.
 * The steps in draw() are nested: the virtual screen and the texture binding are each undone after
 * the quad.
 */
#include "efx/image/ImageEffect.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/VirtualScreen.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>

namespace EFX {

namespace {

constexpr std::int32_t kDefaultWidth = 320;
constexpr std::int32_t kDefaultHeight = 240;

// Each corner with its texture coordinate; the top left corner of the
// y-down screen carries (0, 0).
void drawQuad(float halfWidth, float halfHeight, const Math::Vector4& color)
{
    // The corners go round the edge, as GL_QUADS needs; swapping two neighbours would make the
    // quad cross itself. The default 320 by 240 spans -160 to 160 and -120 to 120, and the
    // placement moves it from there.
    glBegin(GL_QUADS);
    glColor4f(color.x, color.y, color.z, color.w);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-halfWidth, -halfHeight);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-halfWidth, halfHeight);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(halfWidth, halfHeight);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(halfWidth, -halfHeight);
    glEnd();
}

// Wrap modes belong to the bound texture object, so this has to run after bindTexture. Texture
// generation is turned off because it would replace the coordinates given by glTexCoord2f.
void setTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

}

ImageEffect::ImageEffect()
{
    // Before the declarations, so that no init runs on them half made.
    if (const Core::Ref<Core::Variable> drawMode = find("DrawMode")) {
        drawMode->setReinitOnChange(true);
        drawMode->setHidden(false);
    }
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color")
        ->setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    declarePlacement(*this);
    const Core::Ref<Core::IntegerVariable> width =
        declareVariable<Core::IntegerVariable>(*this, "Width", "width (in pixels)");
    width->setValue(kDefaultWidth);
    width->setConstant(true);
    const Core::Ref<Core::IntegerVariable> height =
        declareVariable<Core::IntegerVariable>(*this, "Height", "height (in pixels)");
    height->setValue(kDefaultHeight);
    height->setConstant(true);
    const Core::Ref<Core::StringVariable> texture =
        declareVariable<Core::StringVariable>(*this, "Texture", "texture");
    texture->setConstant(true);
    // The texture is looked up in init() alone, so a new name takes effect only through another
    // init.
    texture->setReinitOnChange(true);
}

void ImageEffect::init()
{
    Core::StringValue name;
    evaluate("Texture", 0.0f, &name);
    m_texture = Rend::TextureLibrary::instance()->find(name.value());
    initDrawMode();
}

void ImageEffect::release()
{
    m_texture.reset();
}

void ImageEffect::draw(Rend::Renderer& renderer, float t)
{
    Core::Vector4Value color;
    evaluate(m_colorSlot, t, &color);
    const Placement placement = evaluatePlacement(*this, m_placementSlots, t);
    Core::IntegerValue width;
    Core::IntegerValue height;
    evaluate(m_widthSlot, t, &width);
    evaluate(m_heightSlot, t, &height);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The placement multiplies onto the virtual screen's matrix, so the push comes first and
    // popVirtualScreen removes both.
    pushVirtualScreen();
    applyPlacement(placement);

    if (m_texture) {
        renderer.bindTexture(0, m_texture);
        setTextureParameters();
    }
    const float halfWidth = static_cast<float>(width.value()) / 2.0f;
    const float halfHeight = static_cast<float>(height.value()) / 2.0f;
    // The lambda refers to locals of this function, so drawInMode has to call it before returning.
    drawInMode(getDrawMode(), [&] { drawQuad(halfWidth, halfHeight, color.value()); });
    if (m_texture)
        renderer.unbindTexture(0, m_texture);

    popVirtualScreen();
    // These are fixed values, not the ones found on entry: a caller that had culling off finds it
    // on afterwards.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

}
