/*
 * Redirects drawing to an area of the destination texture's size at the viewport origin and copies
 * the result into that texture. The constructor saves and changes the GL state and the destructor
 * puts it back, so areas must end in the reverse order of their creation.
 */
#include "efx/image/FeedbackPass.h"

#include <GL/glew.h>

namespace EFX {

// Gives null for an empty handle as well as for a texture of another kind, so one test covers
// both.
Rend::InternalTexture* asInternalTexture(const Core::Ref<Rend::Texture>& texture)
{
    return dynamic_cast<Rend::InternalTexture*>(texture.get());
}

FeedbackArea::FeedbackArea(const FeedbackStyle& style, Rend::InternalTexture& destination)
    : m_style(style), m_destination(destination)
{
    glGetIntegerv(GL_VIEWPORT, m_viewport.data());
    glGetIntegerv(GL_SCISSOR_BOX, m_scissor.data());
    // This saves the enable flags only; the viewport, the scissor box and the depth mask are
    // handled separately in the destructor.
    if (style.saveEnables)
        glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    if (style.whiteColour)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const int w = destination.getWidth();
    const int h = destination.getHeight();
    // Viewport and projection both span w by h, so one unit is one pixel and one texel of the
    // destination.
    glViewport(m_viewport[0], m_viewport[1], w, h);
    glScissor(m_viewport[0], m_viewport[1], w, h);
    glEnable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (style.yDown)
        glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
    else
        glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

FeedbackArea::~FeedbackArea()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glScissor(m_scissor[0], m_scissor[1], m_scissor[2], m_scissor[3]);
    glDepthMask(GL_TRUE);
    if (m_style.saveEnables) {
        glPopAttrib();
    } else {
        // With nothing saved, these are fixed settings, not the ones found at construction.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    }
}

void FeedbackArea::copyBack()
{
    m_destination.copyFramebufferRegion(0, 0, m_viewport[0], m_viewport[1], m_destination.getWidth(),
                                        m_destination.getHeight());
}

}
