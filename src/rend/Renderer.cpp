#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace Rend {

Renderer* Renderer::instance = nullptr;

namespace {

constexpr int kMaxTextureUnits = Renderer::kTextureUnits;

constexpr GLenum kUnitEnums[] = {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE2_ARB, GL_TEXTURE3_ARB,
                                 GL_TEXTURE4_ARB, GL_TEXTURE5_ARB, GL_TEXTURE6_ARB, GL_TEXTURE7_ARB};
static_assert(std::size(kUnitEnums) == Renderer::kTextureUnits);

bool isUnit(int unit)
{
    return unit >= 0 && unit < Renderer::kTextureUnits;
}

}

Renderer::Renderer()
{
    instance = this;
}

Renderer::~Renderer()
{
    // A pointer to a destroyed renderer would be worse than none.
    if (instance == this)
        instance = nullptr;
}

void Renderer::setTitle(const std::string&)
{
}

void Renderer::run()
{
    init();
    // A callback inside init may already have closed the window.
    if (m_windowOpen)
        readTextureUnitCount();
    resetTimer();
    while (processMessages()) {
        // Once the window is gone no callback, GL call or swap may run in
        // this pass; the next poll ends the loop.
        if (!m_windowOpen)
            continue;
        if (!m_windowSettings.eventDriven) {
            tickTimer();
            onUpdate(static_cast<float>(getTime()));
            if (!m_windowOpen)
                continue;
        }
        onRender();
        if (!m_windowOpen)
            continue;
        present();
    }
}

void Renderer::setSize(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
    glViewport(0, 0, width, height);
}

void Renderer::readTextureUnitCount()
{
    m_textureUnitCount = 1;
    if (GLEW_ARB_multitexture) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        m_textureUnitCount = std::clamp(units, 1, kMaxTextureUnits);
    }
}

void Renderer::selectTextureUnit(int unit)
{
    if (GLEW_ARB_multitexture)
        glActiveTextureARB(kUnitEnums[static_cast<std::size_t>(unit)]);
}

void Renderer::bindTexture(int unit, const Core::Ref<Texture>& texture)
{
    if (!isUnit(unit))
        return;
    const std::size_t slot = static_cast<std::size_t>(unit);
    if (m_boundTextures[slot])
        unbindTexture(unit, m_boundTextures[slot]);
    selectTextureUnit(unit);
    if (texture)
        texture->bind();
    m_boundTextures[slot] = texture;
}

void Renderer::unbindTexture(int unit, const Core::Ref<Texture>&)
{
    if (!isUnit(unit))
        return;
    selectTextureUnit(unit);
    // Dropped before the call: an unbind that reaches back here finds the unit empty.
    const Core::Ref<Texture> held = std::move(m_boundTextures[static_cast<std::size_t>(unit)]);
    if (held)
        held->unbind();
}

void Renderer::unbindAllTextures()
{
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (!m_boundTextures[static_cast<std::size_t>(unit)])
            continue;
        unbindTexture(unit, nullptr);
    }
    selectTextureUnit(0);
}

const Core::Ref<Texture>& Renderer::getBoundTexture(int unit) const
{
    static const Core::Ref<Texture> s_none;
    return isUnit(unit) ? m_boundTextures[static_cast<std::size_t>(unit)] : s_none;
}

void Renderer::releaseResources()
{
    for (Core::Ref<Texture>& texture : m_boundTextures)
        texture.reset();
}

}
