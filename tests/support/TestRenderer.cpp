/*
 * Supplies a renderer that works on an already current GL context and a one-colour texture that
 * counts its binds and unbinds. The texture's GL object appears on the first bind, so constructing
 * one needs no context, while binding does.
 */
#include "TestRenderer.h"

#include <GL/glew.h>

namespace GLTest {

TestRenderer::TestRenderer()
{
    readTextureUnitCount();
}

TestRenderer::~TestRenderer()
{
    // Its GL objects go while the context is still current.
    releaseResources();
}

SolidTexture::SolidTexture(const std::string& name, std::array<std::uint8_t, 4> rgba)
    : m_name(name), m_rgba(rgba)
{
    m_target = GL_TEXTURE_2D;
}

SolidTexture::~SolidTexture()
{
    destroy();
}

void SolidTexture::create()
{
    // An existing GL object is kept, which lets bind call this every time.
    if (m_glName != 0)
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    m_glName = name;
    glBindTexture(GL_TEXTURE_2D, name);
    const std::array<std::uint8_t, 16> pixels = {m_rgba[0], m_rgba[1], m_rgba[2], m_rgba[3], m_rgba[0], m_rgba[1],
                                                 m_rgba[2], m_rgba[3], m_rgba[0], m_rgba[1], m_rgba[2], m_rgba[3],
                                                 m_rgba[0], m_rgba[1], m_rgba[2], m_rgba[3]};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, without which
    // the texture would be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void SolidTexture::bind()
{
    create();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_glName);
    ++m_binds;
}

void SolidTexture::unbind()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    ++m_unbinds;
}

void SolidTexture::destroy()
{
    deleteObject();
}

}
