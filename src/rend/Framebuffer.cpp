/*
 * Renders into an RGBA8 colour texture and a 24-bit depth texture in place of the window. create
 * builds both and attaches them to a framebuffer object; drawing goes between begin and end, after
 * which bindTexture offers the colour result for sampling. The depth texture is shared through the
 * texture library, while the colour texture stays with this object. m_framebuffer is 0 while no
 * target exists and m_bound is true between begin and end, so a begin without a target, a second
 * begin or an unmatched end does nothing.
 */
#include "rend/Framebuffer.h"

#include "rend/TextureFormat.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>

#include <limits>
#include <stdexcept>

namespace Rend {

namespace {

struct StatusText {
    GLenum status;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
    {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
    {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL_FRAMEBUFFER_UNSUPPORTED_EXT"},
};

// Zeroes the caller's name too, so that a repeated call does nothing.
void deleteTexture(unsigned& name)
{
    if (name == 0)
        return;
    const GLuint held = name;
    glDeleteTextures(1, &held);
    name = 0;
}

// The texture is left bound, so the caller's glTexImage2D and parameter calls act on it; the
// caller unbinds it.
GLuint newTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    return name;
}

}

std::string Framebuffer::statusMessage(unsigned status)
{
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == status)
            return entry.text;
    // Also the answer for the 0 that glCheckFramebufferStatusEXT returns when the check itself
    // fails.
    return "FBO programmer error";
}

// Four bytes a texel for colour and as many for depth, with a third more colour for its mipmaps.
// 256 x 256 makes a level of 262144 bytes: 524288 in all, or 611669 with mipmaps.
std::uint64_t Framebuffer::bytesFor(int width, int height, bool mipmaps)
{
    if (width < 1 || height < 1)
        return 0;
    // One level is below 2^64 for any two sides; the sum saturates, so that
    // a target of sides near 2^31 is never charged less than it holds.
    const std::uint64_t level = std::uint64_t(width) * std::uint64_t(height) * 4u;
    const auto plus = [](std::uint64_t a, std::uint64_t b) {
        // Compares a with the room left above b, since a + b itself could wrap.
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
    };
    // Only the colour texture has mipmaps.
    return plus(mipmaps ? plus(level, level / 3) : level, level);
}

std::string Framebuffer::chargeName(const std::string& target)
{
    return "render target \"" + target + "\"";
}

Framebuffer::~Framebuffer()
{
    if (m_framebuffer != 0)
        destroy();
}

void Framebuffer::setDrawBuffers()
{
    const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT;
    if (GLEW_ARB_draw_buffers)
        glDrawBuffersARB(1, &attachment);
    glDrawBuffer(attachment);
    glReadBuffer(attachment);
}

void Framebuffer::create(int width, int height, bool mipmaps)
{
    if (!GLEW_EXT_framebuffer_object)
        return;
    if (!fitsTextureSide(width, TextureShape::Flat) || !fitsTextureSide(height, TextureShape::Flat))
        throw std::runtime_error(chargeName(m_name) + " cannot be " + std::to_string(width) + " x " +
                                 std::to_string(height));
    // The old target goes only after the new size is accepted, and before the new charge, so the
    // two never count together. A failure from here on leaves no target.
    if (m_framebuffer != 0)
        destroy();
    m_charge.set(bytesFor(width, height, mipmaps), chargeName(m_name));

    m_colorTexture = newTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Allocates the smaller levels: the mipmap filter set below needs a complete chain before the
    // texture can be sampled.
    if (mipmaps)
        glGenerateMipmapEXT(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    unsigned depth = newTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    // A target made while another is drawn into leaves that one current.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    m_framebuffer = framebuffer;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_colorTexture, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth, 0);
    setDrawBuffers();
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        deleteObjects();
        m_charge.clear();
        // No DepthTexture holds the depth name yet, so it is deleted here by hand.
        deleteTexture(depth);
        throw std::runtime_error(statusMessage(status));
    }

    m_width = width;
    m_height = height;
    m_mipmaps = mipmaps;
    m_depthTexture = new DepthTexture(depth, width, height);
    m_depthTexture->setName(depthTextureName(m_name));
    TextureLibrary::instance()->add(m_depthTexture);
}

void Framebuffer::deleteObjects()
{
    if (m_framebuffer != 0) {
        const GLuint framebuffer = m_framebuffer;
        glDeleteFramebuffersEXT(1, &framebuffer);
        m_framebuffer = 0;
    }
    deleteTexture(m_colorTexture);
}

void Framebuffer::destroy()
{
    if (!GLEW_EXT_framebuffer_object)
        return;
    // Destroyed while drawn into: the attributes begin pushed come off again.
    end();
    deleteObjects();
    m_charge.clear();
    if (m_depthTexture) {
        // At shutdown the library may be gone already; a new one would leak.
        if (TextureLibrary* library = TextureLibrary::existingInstance())
            library->remove(m_depthTexture);
        m_depthTexture.reset();
    }
}

void Framebuffer::begin()
{
    if (!GLEW_EXT_framebuffer_object || m_bound || m_framebuffer == 0)
        return;
    glGetFloatv(GL_PROJECTION_MATRIX, m_savedProjection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, m_savedModelview.data());
    // The colour texture must not stay bound for sampling while it is drawn into.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    setDrawBuffers();
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        throw std::runtime_error(statusMessage(status));
    }
    // Set only once the status has passed: after a throw end() does nothing, so it pops no
    // attributes that were never pushed.
    m_bound = true;
    // Covers the scissor test's enable flag as well as both rectangles, so end() also undoes the
    // glDisable below.
    glPushAttrib(GL_SCISSOR_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, m_width, m_height);
    glScissor(0, 0, m_width, m_height);
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Framebuffer::end()
{
    if (!GLEW_EXT_framebuffer_object || !m_bound)
        return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Drawing changed only the first level; the smaller ones are rebuilt from it once the texture
    // is no longer the draw target.
    if (m_mipmaps) {
        glBindTexture(GL_TEXTURE_2D, m_colorTexture);
        glGenerateMipmapEXT(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_bound = false;
    // Takes the top of GL's attribute stack, so pushes made since begin() must have been popped by
    // now.
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelview.data());
}

void Framebuffer::bindTexture()
{
    // Between begin and end the texture is the draw target, and sampling it then is undefined in
    // GL.
    if (!GLEW_EXT_framebuffer_object || m_bound)
        return;
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
    glEnable(GL_TEXTURE_2D);
}

void Framebuffer::releaseTexture()
{
    if (!GLEW_EXT_framebuffer_object || m_bound)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}
