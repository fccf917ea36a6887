/*
 * Manages a depth texture from its size to its GL object and switches depth comparison on while it
 * is bound. A size arrives through read or setSize, is charged to the memory total, and create
 * then makes the object from the stored size. When that has not happened yet, bind calls create
 * itself, and it does nothing more if no object results. The copy methods fill the texture from
 * the current read buffer and leave 2D texturing disabled.
 */
#include "rend/DepthTexture.h"

#include "rend/Renderer.h"
#include "rend/TextureFormat.h"

#include <GL/glew.h>

namespace Rend {

DepthTexture::DepthTexture(std::uint32_t glName, std::int32_t width, std::int32_t height)
    : m_width(width), m_height(height)
{
    // The wrapped texture is not charged here, so chargedBytes does not include it.
    m_glName = glName;
    m_target = GL_TEXTURE_2D;
}

DepthTexture::~DepthTexture()
{
    destroy();
}

std::uint64_t DepthTexture::storageBytes(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    // Widened before multiplying: 65536 by 65536 texels give 17179869184 bytes, which 32 bits
    // could not hold.
    return std::uint64_t(width) * std::uint64_t(height) * 4u;
}

void DepthTexture::charge(std::int32_t width, std::int32_t height)
{
    // The charge comes first because it can throw; the old width and height then still match the
    // old charge.
    m_charge.set(storageBytes(width, height), Core::MemoryTotal::nameOf(*this, m_name));
    m_width = width;
    m_height = height;
}

void DepthTexture::read(std::istream& in)
{
    Texture::read(in);
    m_name = Core::readString(in);
    std::int32_t width = m_width, height = m_height;
    Core::readI32(in, width);
    Core::readI32(in, height);
    // With a renderer the object is made at once. Without one the size is just charged and kept,
    // and bind creates later; a texture that already has a GL name keeps its size either way.
    if (Renderer::instance) {
        setSize(width, height);
    } else if (m_glName == 0) {
        charge(width, height);
    }
}

void DepthTexture::write(std::ostream& out) const
{
    Texture::write(out);
    Core::writeString(out, m_name);
    Core::writeI32(out, m_width);
    Core::writeI32(out, m_height);
}

bool DepthTexture::matchesName(const std::string& name) const
{
    return !name.empty() && name == m_name;
}

void DepthTexture::setSize(std::int32_t width, std::int32_t height)
{
    if (hasObject())
        return;
    charge(width, height);
    create();
}

void DepthTexture::create()
{
    if (hasObject())
        return;
    // Cleared ahead of the size check, so a refused size leaves 0, which bind takes as nothing to
    // bind.
    m_glName = 0;
    if (!fitsTextureSide(m_width, TextureShape::Flat) || !fitsTextureSide(m_height, TextureShape::Flat))
        return;
    m_target = GL_TEXTURE_2D;
    makeObject(GL_TEXTURE_2D);
    setTightUnpacking();
    // Null data reserves the storage with undefined depths until something is rendered or copied
    // into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24_ARB, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    keepLevelZeroOnly(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
}

void DepthTexture::bind()
{
    if (!hasObject())
        create();
    if (m_glName == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, m_glName);
    glEnable(GL_TEXTURE_2D);
    // With comparison on, a lookup returns the result of testing r against the stored depth, not
    // the depth itself.
    if (GLEW_ARB_shadow) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void DepthTexture::unbind()
{
    if (m_glName == 0)
        return;
    // Must come before texture 0 is bound, because texture parameters apply to whatever is bound
    // at the time. Afterwards the texture reads as plain depth again.
    if (GLEW_ARB_shadow)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void DepthTexture::destroy()
{
    deleteObject();
}

void DepthTexture::copyDepth(int x, int y, int width, int height)
{
    // The size tests stand before bindForCopy, so a refused size leaves the bindings alone.
    if (width < 0 || height < 0 || width > maxTextureSide(TextureShape::Flat) ||
        height > maxTextureSide(TextureShape::Flat) || !bindForCopy())
        return;
    // This respecifies level 0 at the given size, whereas copyDepthRegion writes into the storage
    // that exists.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, x, y, width, height, 0);
    glDisable(GL_TEXTURE_2D);
}

void DepthTexture::copyDepthRegion(int xOffset, int yOffset, int x, int y, int width, int height)
{
    if (!bindForCopy())
        return;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xOffset, yOffset, x, y, width, height);
    glDisable(GL_TEXTURE_2D);
}

}
