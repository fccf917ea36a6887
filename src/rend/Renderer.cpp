#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>

namespace Rend {

Renderer* Renderer::instance = nullptr;

namespace {

constexpr int kMaxTextureUnits = 8;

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
    if (m_windowOpen) {
        m_textureUnitCount = 1;
        if (GLEW_ARB_multitexture) {
            GLint units = 0;
            glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            m_textureUnitCount = std::clamp(units, 1, kMaxTextureUnits);
        }
    }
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

void Renderer::releaseResources()
{
}

}
