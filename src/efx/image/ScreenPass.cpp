/*
 * Draws a textured quad in an orthographic space from a description of the pass. The state and
 * matrices are set first, then the blending, the program and the textures, and after the quad they
 * are undone in nearly the reverse order. The order matters because sampler bindings depend on the
 * program in use. In y-up spaces the quad's coordinates follow the rows of one chosen texture, and
 * the texture matrices bring the others into line with it.
 */
#include "efx/image/ScreenPass.h"

#include "params/Value.h"
#include "efx/Node.h"
#include "params/VariableMap.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>

namespace EFX {

// The -1 that unitOf gives for no unit fails here, which is how such a texture is skipped.
bool isTextureUnit(int unit)
{
    return unit >= 0 && unit < Rend::Renderer::kTextureUnits;
}

Core::Ref<Rend::GLSLProgram> findGLSLProgram(const Rend::Renderer& renderer, const std::string& name)
{
    const Core::Ref<Rend::Program> program = renderer.findProgram(name);
    // The cast gives null both for a program of another kind and for a name that was not found, so
    // callers need one test for both.
    return Core::Ref<Rend::GLSLProgram>(dynamic_cast<Rend::GLSLProgram*>(program.get()));
}

Core::Ref<Rend::GLSLProgram> findGLSLProgram(const std::string& name)
{
    if (!Rend::Renderer::instance)
        return {};
    return findGLSLProgram(*Rend::Renderer::instance, name);
}

bool hasGLSLExtensions()
{
    return GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader;
}

Core::Ref<Rend::Texture> findTextureNamedBy(Core::VariableMap& map, const char* variable)
{
    Core::StringValue name;
    map.evaluate(variable, 0.0f, &name);
    // The texture library must exist before this is called. The name is read at time 0, so a name
    // that varies with time has no further effect.
    return Rend::TextureLibrary::instance()->find(name.value());
}

// The arguments are halves: (50, 20) gives a rectangle 100 by 40. With the pass's translation at
// (320, 240) it covers x 270 to 370 and y 220 to 260.
ScreenQuad centredQuad(float halfWidth, float halfHeight)
{
    ScreenQuad quad;
    quad.x0 = -halfWidth;
    quad.y0 = -halfHeight;
    quad.x1 = halfWidth;
    quad.y1 = halfHeight;
    return quad;
}

// Works on the active unit. Wrap and compare parameters are stored in the texture object and
// outlast the pass, while the environment mode and coordinate generation belong to the unit.
void setTextureSetup(unsigned setup, const Rend::Texture* texture)
{
    if (setup & TextureSetup::kCompareNone)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    if (setup & TextureSetup::kClampToEdge) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Comes after the clamp, so repeat wins when both bits are set.
    if (setup & TextureSetup::kRepeat) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // A texture whose kind has set no target yet has no object to set.
    if ((setup & TextureSetup::kRepeatOwnTarget) && texture && texture->getTarget() != 0) {
        glTexParameteri(texture->getTarget(), GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(texture->getTarget(), GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    if (setup & TextureSetup::kModulate) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // With generation on, the generated coordinates would replace the quad's own.
        glDisable(GL_TEXTURE_GEN_Q);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

namespace {

void texCoord(const ScreenQuad& quad, float s, float t)
{
    // Must run before the vertex it belongs to, since glVertex takes the coordinates current at
    // that moment.
    if (quad.bothUnits) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, s, t);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, s, t);
    } else {
        glTexCoord2f(s, t);
    }
}

// The unit a texture of the pass goes to, -1 for none.
int unitOf(const ScreenPass& pass, const ScreenTexture& texture)
{
    switch (texture.binding) {
    case ScreenTexture::Binding::ProgramUnit:
        return pass.program ? pass.program->getSamplerUnit(texture.sampler) : -1;
    case ScreenTexture::Binding::Unit:
        return texture.unit;
    // The renderer finds the unit from the sampler's name itself, so none is reported here.
    case ScreenTexture::Binding::RendererSampler:
        break;
    }
    return -1;
}

// Whether the texture was bound on a unit, which is then the active one.
bool boundOnUnit(Rend::Renderer& renderer, const ScreenPass& pass, const ScreenTexture& texture)
{
    if (texture.binding != ScreenTexture::Binding::RendererSampler)
        return isTextureUnit(unitOf(pass, texture));
    // The result of the renderer's sampler call is not read, so the answer is worked out from the
    // state. It depends on the program being in use, during unbinding as well as binding.
    return GLEW_ARB_multitexture && hasGLSLExtensions() && renderer.isProgramInUse() && pass.program &&
           isTextureUnit(pass.program->getSamplerUnit(texture.sampler));
}

bool isYUp(const ScreenSpace& space)
{
    return space.bottom < space.top;
}

// Whether the quad's t runs down the picture: in a y-up space, for a shown
// texture whose first row is its top. Without a texture at the index the
// coordinates stay as given.
bool flipsT(const ScreenPass& pass)
{
    // With no textures, the default picture index 0 is already past the end and nothing flips.
    if (!isYUp(pass.space) || pass.picture >= pass.textures.size())
        return false;
    const Rend::Texture* shown = pass.textures[pass.picture].texture.get();
    return shown && !shown->hasBottomRowFirst();
}

// On the active unit: identity, or a flip of t for a texture whose rows run
// the other way from the coordinates'. This replaces the t-flip that the
// frame-buffer kinds load for the y-down passes, which a program reading
// the texture matrix would otherwise see here too.
void loadRowMatrix(bool coordinatesRunDown, const Rend::Texture* texture)
{
    const bool topRowFirst = !texture || !texture->hasBottomRowFirst();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Translation and scale together turn t into 1 - t, so 0.25 becomes 0.75. The picture's own
    // texture needs no flip, because the coordinates were chosen for it; a second texture with the
    // opposite row order does.
    if (topRowFirst != coordinatesRunDown) {
        glTranslatef(0.0f, 1.0f, 0.0f);
        glScalef(1.0f, -1.0f, 1.0f);
    }
    glMatrixMode(GL_MODELVIEW);
}

void loadIdentityTextureMatrix()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void bind(Rend::Renderer& renderer, const ScreenPass& pass, const ScreenTexture& texture)
{
    if (texture.binding == ScreenTexture::Binding::RendererSampler) {
        renderer.bindTextureToSampler(texture.sampler, texture.texture);
    } else {
        const int unit = unitOf(pass, texture);
        if (isTextureUnit(unit))
            renderer.bindTexture(unit, texture.texture);
    }
    // Must follow the binding, which may load a matrix of its own that this replaces. In a y-down
    // space that matrix is kept.
    if (isYUp(pass.space) && boundOnUnit(renderer, pass, texture))
        loadRowMatrix(flipsT(pass), texture.texture.get());
    setTextureSetup(texture.setup, texture.texture.get());
    if (texture.environment)
        texture.environment();
}

void unbind(Rend::Renderer& renderer, const ScreenPass& pass, const ScreenTexture& texture)
{
    // The same test as in bind, so that each unit given a row matrix is put back to identity.
    const bool bound = isYUp(pass.space) && boundOnUnit(renderer, pass, texture);
    if (texture.binding == ScreenTexture::Binding::RendererSampler) {
        renderer.unbindTextureFromSampler(texture.sampler, texture.texture);
    } else {
        const int unit = unitOf(pass, texture);
        if (isTextureUnit(unit))
            renderer.unbindTexture(unit, texture.texture);
    }
    if (bound)
        loadIdentityTextureMatrix();
}

void setProgramColour(Rend::GLSLProgram& program, const Math::Vector4& colour, bool premultiplied)
{
    // Premultiplied, (1, 0.5, 0, 0.5) is sent as (0.5, 0.25, 0, 0.5); alpha itself is not scaled.
    const float scale = premultiplied ? colour.w : 1.0f;
    program.setUniform4f("Color", colour.x * scale, colour.y * scale, colour.z * scale, colour.w);
}

void beginState(const ScreenPass& pass)
{
    if (pass.saveEnables)
        glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (pass.whiteColour)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The depth range of -1 to 1 holds the quads, which lie at z 0. A y-down space passes a bottom
    // larger than its top.
    glOrtho(static_cast<double>(pass.space.left), static_cast<double>(pass.space.right),
            static_cast<double>(pass.space.bottom), static_cast<double>(pass.space.top), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The caller's model-view transform is dropped for the pass, so positions are purely those of
    // the space.
    glLoadIdentity();
    if (pass.translate)
        glTranslatef(pass.origin.x, pass.origin.y, 0.0f);
}

void endState(const ScreenPass& pass)
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (pass.saveEnables) {
        // GL_ENABLE_BIT does not cover the depth mask, so it is set by hand: depth writes end on
        // even if they were off before.
        glDepthMask(GL_TRUE);
        glPopAttrib();
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
    }
}

}

// In a y-up space this corner order runs clockwise, a back face under GL's default, so culling
// must be off as beginState leaves it. The quad's colour stays current afterwards.
void drawQuad(const ScreenQuad& quad)
{
    glBegin(GL_QUADS);
    glColor4f(quad.colour.x, quad.colour.y, quad.colour.z, quad.colour.w);
    texCoord(quad, quad.s0, quad.t0);
    glVertex2f(quad.x0, quad.y0);
    texCoord(quad, quad.s0, quad.t1);
    glVertex2f(quad.x0, quad.y1);
    texCoord(quad, quad.s1, quad.t1);
    glVertex2f(quad.x1, quad.y1);
    texCoord(quad, quad.s1, quad.t0);
    glVertex2f(quad.x1, quad.y0);
    glEnd();
}

void drawScreenPass(Rend::Renderer& renderer, const ScreenPass& pass)
{
    beginState(pass);
    // Begun after the attributes are pushed, so the saved enables are those from before the
    // blending.
    if (pass.blend)
        Node::beginBlend(pass.drawMode);
    Rend::GLSLProgram* program = pass.program.get();
    if (program) {
        renderer.useProgram(pass.program);
        if (pass.programColour)
            setProgramColour(*program, *pass.programColour, pass.blend && Node::blendsPremultiplied(pass.drawMode));
        if (pass.uniforms)
            pass.uniforms(*program);
    }
    // The program is already in use here, which sampler bindings rely on.
    for (const ScreenTexture& texture : pass.textures)
        bind(renderer, pass, texture);
    if (program && pass.uniformsAfterTextures)
        pass.uniformsAfterTextures(*program);
    if (pass.beforeDraw)
        pass.beforeDraw();

    // A copy, since the pass is constant. A flip turns t 0 to 1 into 1 to 0.
    ScreenQuad quad = pass.quad;
    if (flipsT(pass)) {
        quad.t0 = 1.0f - quad.t0;
        quad.t1 = 1.0f - quad.t1;
    }
    // This branch draws only the first of the two passes; the call after it draws the second, or
    // the only one.
    if (pass.blend && pass.twoPasses && Node::needsSecondPass(pass.drawMode)) {
        Node::beginFirstPass(pass.drawMode);
        drawQuad(quad);
        Node::beginSecondPass(pass.drawMode);
    }
    drawQuad(quad);

    // The textures go before the program is released, because boundOnUnit still asks whether it is
    // in use.
    for (auto it = pass.textures.rbegin(); it != pass.textures.rend(); ++it)
        unbind(renderer, pass, *it);
    if (program)
        renderer.unuseProgram(pass.program);
    if (pass.activateUnit0)
        renderer.selectTextureUnit(0);
    if (pass.blend)
        Node::endBlend(pass.drawMode);
    endState(pass);
}

}
