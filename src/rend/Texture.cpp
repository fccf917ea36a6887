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

}
