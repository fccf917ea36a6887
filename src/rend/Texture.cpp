/*
 * Manages one GL name and the active unit's texture matrix for all texture kinds. bindForCopy asks
 * hasObject, lets the kind's create fill the name, and gives up if it is still 0.
 */
#include "rend/Texture.h"

#include <GL/glew.h>

namespace Rend {

void Texture::read(std::istream& in)
{
    Core::readI32(in, m_filter);
}

void Texture::write(std::ostream& out) const
{
    Core::writeI32(out, m_filter);
}

void Texture::loadTextureFlip()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL applies the scale first, then the move: t becomes 1 - t, so 0.25 goes to 0.75.
    glTranslatef(0.0f, 1.0f, 0.0f);
    glScalef(1.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

void Texture::resetTextureMatrix()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

bool Texture::hasObject() const
{
    // glIsTexture is true only after a first bind, which makeObject does at once.
    return m_glName != 0 && glIsTexture(m_glName) == GL_TRUE;
}

void Texture::makeObject(std::uint32_t target)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    m_glName = name;
    glBindTexture(target, name);
    glEnable(target);
}

void Texture::deleteObject()
{
    if (m_glName == 0)
        return;
    const GLuint name = m_glName;
    glDeleteTextures(1, &name);
    m_glName = 0;
}

bool Texture::bindForCopy()
{
    if (!hasObject())
        create();
    if (m_glName == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, m_glName);
    glEnable(GL_TEXTURE_2D);
    return true;
}

}
