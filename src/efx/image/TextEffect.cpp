#include "efx/image/TextEffect.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/VirtualScreen.h"
#include "rend/FontLibrary.h"

#include <GL/glew.h>

#include <string>

namespace EFX {

TextEffect::TextEffect()
{
    // Before the declarations, so that no init runs on them half made.
    if (const Core::Ref<Core::Variable> drawMode = find("DrawMode")) {
        drawMode->setReinitOnChange(true);
        drawMode->setHidden(false);
    }
    const Core::Ref<Core::StringVariable> font = declareVariable<Core::StringVariable>(*this, "Font", "font");
    font->setConstant(true);
    font->setReinitOnChange(true);
    declareVariable<Core::StringVariable>(*this, "Text", "text")->setConstant(true);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA color")
        ->setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    declarePlacement(*this);
}

void TextEffect::init()
{
    Core::StringValue name;
    evaluate("Font", 0.0f, &name);
    m_font = Rend::FontLibrary::instance()->find(name.value());
    initDrawMode();
}

void TextEffect::draw(Rend::Renderer&, float t)
{
    if (!m_font)
        return;
    Core::StringValue textValue;
    evaluate(m_textSlot, 0.0f, &textValue);
    const std::string& text = textValue.value();
    Placement placement = evaluatePlacement(*this, m_placementSlots, t);
    Core::Vector4Value colorValue;
    evaluate(m_colorSlot, t, &colorValue);
    const Math::Vector4& color = colorValue.value();

    // Measured before any state changes: a font that cannot measure throws,
    // and the attribute and matrix stacks stay as they were.
    int width = 0;
    int height = 0;
    m_font->getTextSize(text, width, height);
    // The font draws a line's glyphs above its baseline, so the first
    // baseline stands one measured line below the box's top: the glyphs
    // fill the box, not the space above it.
    const int lineHeight = m_font->getTextHeight(std::string());
    // Whole halves: an odd size drops its half unit.
    placement.position.x -= static_cast<float>(width / 2);
    placement.position.y -= static_cast<float>(height / 2);
    placement.pivot.x += static_cast<float>(width / 2);
    placement.pivot.y += static_cast<float>(height / 2);

    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    pushVirtualScreen();
    applyPlacement(placement);

    Rend::Font& font = *m_font;
    font.begin();
    drawInMode(getDrawMode(), [&] {
        glColor4f(color.x, color.y, color.z, color.w);
        font.drawText(0.0f, static_cast<float>(lineHeight), text);
    });
    font.end();

    popVirtualScreen();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

std::vector<Need> TextEffect::needs() const
{
    return {Need::variable("Font")};
}

}
