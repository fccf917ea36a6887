/*
 * Draws one complete frame of a loading bar with fixed-function OpenGL, presents it, then lets the
 * window handle its messages, which may end the load by an exception.
 */
#include "Player/ReadProgress.h"

#include "rend/RendererSDL.h"

#include <GL/glew.h>

namespace {

// The bar lies on a 640 by 480 virtual screen, origin bottom left.
constexpr float kWidth = 640.0f;
constexpr float kHeight = 480.0f;
constexpr float kLeft = 32.0f;
constexpr float kLength = 576.0f;
constexpr float kCentre = 240.0f;
constexpr float kHalfHeight = 8.0f;
constexpr float kOutlineGap = 2.0f;

}

void ReadProgress::progress(float fraction)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // Saves the enable flags changed below, but neither the depth mask nor the matrices, which are
    // restored separately.
    glPushAttrib(GL_ENABLE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(kWidth), 0.0, static_cast<double>(kHeight), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(kWidth, 0.0f);
    glVertex2f(kWidth, kHeight);
    glVertex2f(0.0f, kHeight);
    glEnd();

    // A fraction of 0.5 ends the bar at 32 + 576 * 0.5 = 320, and 1 at 608; the value is not
    // clamped.
    const float end = kLeft + kLength * fraction;
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUAD_STRIP);
    glVertex2f(kLeft, kCentre - kHalfHeight);
    glVertex2f(kLeft, kCentre + kHalfHeight);
    glVertex2f(end, kCentre - kHalfHeight);
    glVertex2f(end, kCentre + kHalfHeight);
    glEnd();

    // The outline runs from 30 to 610 across and 230 to 250 up, 2 units outside the full bar.
    const float left = kLeft - kOutlineGap;
    const float right = kLeft + kLength + kOutlineGap;
    const float bottom = kCentre - kHalfHeight - kOutlineGap;
    const float top = kCentre + kHalfHeight + kOutlineGap;
    glBegin(GL_LINE_LOOP);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glEnd();

    // Depth clears obey this mask, so leaving it off would stop the next frame's glClear from
    // resetting depth.
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glFlush();
    if (Rend::Renderer::instance)
        Rend::Renderer::instance->present();
    // Comes after the pops, so a cancelled load leaves the GL stacks balanced.
    if (m_window && m_window->processWaitingMessages())
        throw LoadCancelled();
}
