#include "rend/PBufferTexture.h"

#include "rend/Renderer.h"

#include <GL/glew.h>

namespace Rend {

PBufferTexture::PBufferTexture()
{
    m_target = GL_TEXTURE_2D;
}

void PBufferTexture::read(std::istream& in)
{
    Texture::read(in);
    const std::string name = Core::readString(in);
    std::int32_t width = 0, height = 0;
    std::uint8_t mipmaps = 0;
    Core::readI32(in, width);
    Core::readI32(in, height);
    Core::readU8(in, mipmaps);
    if (!name.empty() && Renderer::instance)
        m_renderTarget = Renderer::instance->createRenderTarget(name, width, height, mipmaps != 0);
}

void PBufferTexture::write(std::ostream& out) const
{
    Texture::write(out);
    const PBuffer* target = m_renderTarget.get();
    Core::writeString(out, target ? target->getName() : std::string());
    Core::writeI32(out, target ? target->getWidth() : 0);
    Core::writeI32(out, target ? target->getHeight() : 0);
    Core::writeU8(out, target && target->getMipmaps() ? 1 : 0);
}

bool PBufferTexture::matchesName(const std::string& name) const
{
    return m_renderTarget && !name.empty() && name == m_renderTarget->getName();
}

std::string PBufferTexture::getName() const
{
    return m_renderTarget ? m_renderTarget->getName() : std::string();
}

void PBufferTexture::bind()
{
    if (!m_renderTarget)
        return;
    m_renderTarget->bindTexture();
    loadTextureFlip();
}

void PBufferTexture::unbind()
{
    if (!m_renderTarget)
        return;
    m_renderTarget->releaseTexture();
    resetTextureMatrix();
}

}
