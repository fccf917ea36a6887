/*
 * Issues the fixed-function and GLSL calls of the screen passes directly, with GL's own state as
 * the data the functions share. A pass opens with beginScreen or beginFeedback, binds its input,
 * draws with quad, unbinds and closes with the matching end function. The feedback blurs draw into
 * the framebuffer's corner and copy that corner into the destination texture, which becomes the
 * next pass's input. Bind leaves its unit active, and the texture calls after it rely on that.
 */
#include "RawPasses.h"

namespace RawPasses {

void disableTexGen()
{
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void modulate()
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    disableTexGen();
}

void flipTexture()
{
    // Builds t' = 1 - t, as the scale reaches the coordinate before the translation: t = 0.25
    // becomes -0.25, then 0.75. The texture matrix belongs to the active unit, so bind selects the
    // unit first.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.0f, 1.0f, 0.0f);
    glScalef(1.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

void unflipTexture()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void bind(int unit, const Texture& texture)
{
    glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    if (texture.kind == Kind::Target) {
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glEnable(GL_TEXTURE_2D);
    } else {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture.name);
    }
    if (texture.kind != Kind::Image)
        flipTexture();
}

// The kind must match the one given to bind: undoing a flipped texture as an Image would leave the
// flip on this unit. Image and internal textures stay bound with texturing off.
void unbind(int unit, const Texture& texture)
{
    glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    switch (texture.kind) {
    case Kind::Image:
        glDisable(GL_TEXTURE_2D);
        break;
    case Kind::Internal:
        unflipTexture();
        glDisable(GL_TEXTURE_2D);
        break;
    case Kind::Target:
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        unflipTexture();
        break;
    }
}

void bindUnit(int unit, GLuint name, bool flip)
{
    Texture texture;
    texture.name = name;
    texture.kind = flip ? Kind::Internal : Kind::Image;
    bind(unit, texture);
}

void unbindUnit(int unit, bool flip)
{
    Texture texture;
    // The name stays 0 because unbind reads only the kind.
    texture.kind = flip ? Kind::Internal : Kind::Image;
    unbind(unit, texture);
}

void resetStates(bool blendEquation)
{
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    if (blendEquation)
        glBlendEquationEXT(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_LOGIC_OP);
    // The tracked properties are chosen before tracking is enabled, so the current colour can't
    // spill into others. With tracking on, the grey below also becomes the ambient and diffuse
    // material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(0.8f, 0.8f, 0.8f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

// push must agree with endScreen's pop to keep the attribute stack balanced. GL_ENABLE_BIT doesn't
// cover the depth mask, current colour or matrices, so the matrices are pushed separately and
// endScreen sets the mask itself.
void beginScreen(double left, double right, double bottom, double top, bool push, bool white)
{
    if (push)
        glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // quad's corners run clockwise in a y-up space, so culling with counter-clockwise fronts would
    // drop it.
    glDisable(GL_CULL_FACE);
    if (white)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endScreen(bool pop)
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    if (pop) {
        glPopAttrib();
    } else {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    }
}

void blendSrcOver()
{
    glEnable(GL_BLEND);
    glBlendEquationEXT(GL_FUNC_ADD);
    // Expects colour already multiplied by alpha: 0.5 at alpha 0.5 over 1.0 gives 0.5 + 0.5 * 1.0
    // = 1.0.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void blendOpaque()
{
    glEnable(GL_BLEND);
    glBlendEquationEXT(GL_FUNC_ADD);
    // The destination is dropped, but the source is still scaled: 0.8 at alpha 0.5 writes 0.4.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
}

void endBlend()
{
    glBlendEquationEXT(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    // Differs from the function resetStates sets, so code that enables blending later has to
    // choose its own.
    glBlendFunc(GL_ONE, GL_ZERO);
}

void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float alpha)
{
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glEnd();
}

void copyInto(const Texture& destination, int x, int y)
{
    glBindTexture(GL_TEXTURE_2D, destination.name);
    glEnable(GL_TEXTURE_2D);
    // Must precede the copy, because GL rebuilds the smaller levels when level 0 changes.
    if (destination.generateMipmap)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, destination.width, destination.height);
    glDisable(GL_TEXTURE_2D);
}

// The area must be nonzero and match the destination's size, since copyInto reads
// destination.width by destination.height pixels from the corner this viewport covers.
void beginFeedback(const Area& area, bool yDown, bool push, bool white)
{
    if (push)
        glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    if (white)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glViewport(0, 0, area.width, area.height);
    glScissor(0, 0, area.width, area.height);
    glEnable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, area.width, yDown ? area.height : 0, yDown ? 0 : area.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endFeedback(const Area& area, bool pop)
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(0, 0, area.viewportWidth, area.viewportHeight);
    glScissor(0, 0, area.viewportWidth, area.viewportHeight);
    glDepthMask(GL_TRUE);
    // The saved enables include the scissor test; without them it has to be switched off by hand.
    if (pop) {
        glPopAttrib();
    } else {
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    }
}

namespace {

// Input and destination may be the same texture: the quad samples it while drawing to the
// framebuffer, and its pixels change only in the copy afterwards.
void blurPass(const GLSLBlur& blur, const Texture& input)
{
    const int unit = blur.program.unit;
    bind(unit, input);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    modulate();
    quad(0.0f, 0.0f, static_cast<float>(blur.area.width), static_cast<float>(blur.area.height));
    unbind(unit, input);
    copyInto(blur.destination, 0, 0);
}

}

// Two iterations make four passes: source to destination, then three from the destination back
// into itself. With 0 iterations the destination is untouched. The glow skips the attribute push,
// so it ends in endFeedback's fixed states, not the caller's.
void glslBlur(const GLSLBlur& blur)
{
    const BlurProgram& p = blur.program;
    beginFeedback(blur.area, true, !blur.glow);
    glUseProgramObjectARB(p.object);
    glUniform1fARB(p.time, blur.time);
    glUniform1fARB(p.factor, blur.glow ? blur.multiply : blur.factor);
    if (blur.glow)
        glUniform3fARB(p.color, blur.color[0], blur.color[1], blur.color[2]);
    const float w = static_cast<float>(blur.area.width);
    const float h = static_cast<float>(blur.area.height);
    for (int k = 0; k < blur.iterations; ++k) {
        glUniform2fARB(p.scale, 1.0f / w, 0.0f);
        blurPass(blur, k == 0 ? blur.source : blur.destination);
        // Uniforms keep their values between passes, so one change here covers all the remaining
        // ones.
        if (blur.glow && k == 0) {
            glUniform1fARB(p.factor, blur.factor);
            glUniform3fARB(p.color, 0.0f, 0.0f, 0.0f);
        }
        glUniform2fARB(p.scale, 0.0f, 1.0f / h);
        blurPass(blur, blur.destination);
    }
    glUseProgramObjectARB(0);
    endFeedback(blur.area, !blur.glow);
}

void zoomBlur(const ZoomBlur& zoom)
{
    beginFeedback(zoom.area, true, true, false);
    const float w = static_cast<float>(zoom.area.width);
    const float h = static_cast<float>(zoom.area.height);
    // The width cancels out in cx, leaving a shift of 2 * i * zoom.dx pixels: with 8 passes and w
    // = 256, k is 0.0625, and at i = 8 a zoom.dx of 1 moves the centre 16 pixels.
    const float k = 2.0f * static_cast<float>(zoom.passes) / w;
    const float dx = zoom.dx * k;
    const float dy = zoom.dy * k;
    // For 8 passes, i runs 1, 2, 4, 8 and s is 0.125, 0.25, 0.5, 1. A count of 6 stops at i = 4,
    // so s ends at 4/6.
    for (int i = 1; i <= zoom.passes; i *= 2) {
        const Texture& input = i == 1 ? zoom.source : zoom.destination;
        bind(0, input);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        modulate();
        glEnable(GL_BLEND);
        // The first quad has alpha 1 and later ones 0.5, so with opaque texels a later pass
        // averages the grown picture with the previous pass still in the framebuffer.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const float s = static_cast<float>(i) / static_cast<float>(zoom.passes);
        const float cx = (0.5f + dx * s) * w;
        const float cy = (0.5f + dy * s) * h;
        const float grow = static_cast<float>(i);
        // Half a texel at this size; GL_CLAMP with linear filtering would otherwise mix in the
        // border colour at the edges.
        const float eu = (1.0f / w) * 0.5f;
        const float ev = (1.0f / h) * 0.5f;
        // Turns about (cx, cy) instead of the origin; the push and pop keep one pass's turn out of
        // the next.
        if (zoom.spiral) {
            glPushMatrix();
            glTranslatef(cx, cy, 0.0f);
            glRotatef(zoom.twist * s, 0.0f, 0.0f, 1.0f);
            glTranslatef(-cx, -cy, 0.0f);
        }
        // A bound texture has its picture's top at t = 0 (internal textures
        // through their t-flip), so every pass keeps it the right way up.
        quad(cx - w / 2.0f - grow, cy - h / 2.0f - grow, cx + w / 2.0f + grow, cy + h / 2.0f + grow, eu, ev,
             1.0f - eu, 1.0f - ev, i == 1 ? 1.0f : 0.5f);
        if (zoom.spiral)
            glPopMatrix();
        unbind(0, input);
        copyInto(zoom.destination, 0, 0);
    }
    endFeedback(zoom.area);
}

void colorFilter(const ColorFilter& filter)
{
    const FilterProgram& p = filter.program;
    beginScreen(0, 640, 0, 480);
    // Comes after beginScreen has saved the enables, so endScreen's pop brings back the caller's
    // GL_BLEND. The blend function isn't saved and stays as endBlend sets it.
    blendSrcOver();
    glUseProgramObjectARB(p.object);
    glUniform1fARB(p.time, filter.time);
    glUniform4fARB(p.color, filter.color[0], filter.color[1], filter.color[2], filter.color[3]);
    if (p.parameter >= 0)
        glUniform1fARB(p.parameter, filter.parameter);
    bind(p.unit, filter.texture);
    modulate();
    quad(0, 0, 640, 480);
    unbind(p.unit, filter.texture);
    glUseProgramObjectARB(0);
    endBlend();
    endScreen();
}

}
