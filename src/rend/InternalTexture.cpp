/*
 * Keeps a 2D texture that starts without pixels and gets its picture from the framebuffer. read
 * and setSize fix size and format and charge the memory early; bind, finding no GL object, calls
 * create, and the two copy methods go through prepareCopy. The bytes are charged before the GL
 * call that allocates them, so a refused charge leaves the storage as it was. setSize is ignored
 * once an object exists, while setFilter works on the living one.
 */
#include "rend/InternalTexture.h"

#include "rend/Renderer.h"
#include "rend/TextureFormat.h"

#include <GL/glew.h>

#include <limits>
#include <typeinfo>

namespace Rend {

namespace {

constexpr std::int32_t kFirstMipmapFilter = 2;

// Null for an index past the uncompressed formats as well as for one findTextureFormat gives null
// for; callers then charge nothing and make no storage.
const TextureFormat* uncompressedFormat(std::int32_t index)
{
    return index < kUncompressedFormatCount ? findTextureFormat(index) : nullptr;
}

bool fitsCopy(int width, int height)
{
    return width >= 0 && height >= 0 && width <= maxTextureSide(TextureShape::Flat) &&
           height <= maxTextureSide(TextureShape::Flat);
}

}

InternalTexture::InternalTexture()
{
    m_target = GL_TEXTURE_2D;
}

InternalTexture::~InternalTexture()
{
    destroy();
}

void InternalTexture::read(std::istream& in)
{
    // The fields follow the order in which write puts them out; the two must change together.
    Texture::read(in);
    m_name = Core::readString(in);
    Core::readI32(in, m_width);
    Core::readI32(in, m_height);
    Core::readI32(in, m_format);
    // Charged here, before any frame binds it.
    m_charge.set(getStorageBytes(), chargeName(m_name));
}

std::string InternalTexture::chargeName(const std::string& name)
{
    return Core::MemoryTotal::nameOf(typeid(InternalTexture), name);
}

// Four bytes a pixel whatever the format, as drivers store them.
std::uint64_t InternalTexture::storageBytes(std::int32_t width, std::int32_t height, std::int32_t filter)
{
    if (width < 1 || height < 1)
        return 0;
    // Below 2^64 for any two sides; the mipmaps' third may not be, and
    // saturates, so that a texture of sides near 2^31 is never charged less
    // than it holds.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
    if (filter < kFirstMipmapFilter)
        return bytes;
    // A full mipmap chain adds about a third: 256 by 256 holds 262144 bytes, the levels add 87381
    // and the sum is 349525.
    const std::uint64_t levels = bytes / 3;
    return bytes > std::numeric_limits<std::uint64_t>::max() - levels ? std::numeric_limits<std::uint64_t>::max()
                                                                     : bytes + levels;
}

std::uint64_t InternalTexture::getStorageBytes() const
{
    // Goes by the filter alone; create charges again by makesMipmaps, which also asks whether GL
    // can build the levels.
    return uncompressedFormat(m_format) ? storageBytes(m_width, m_height, m_filter) : 0;
}

void InternalTexture::write(std::ostream& out) const
{
    Texture::write(out);
    Core::writeString(out, m_name);
    Core::writeI32(out, m_width);
    Core::writeI32(out, m_height);
    Core::writeI32(out, m_format);
}

bool InternalTexture::matchesName(const std::string& name) const
{
    return !name.empty() && name == m_name;
}

void InternalTexture::setSize(std::int32_t width, std::int32_t height, std::int32_t format)
{
    if (m_glName != 0)
        return;
    // getStorageBytes reads the members, so they have to change before the charge and go back if
    // it throws.
    const std::int32_t oldWidth = m_width, oldHeight = m_height, oldFormat = m_format;
    m_width = width;
    m_height = height;
    m_format = format;
    try {
        m_charge.set(getStorageBytes(), chargeName(m_name));
    } catch (...) {
        m_width = oldWidth;
        m_height = oldHeight;
        m_format = oldFormat;
        throw;
    }
}

void InternalTexture::setFilter(std::int32_t filter)
{
    const std::int32_t old = m_filter;
    // Going from filter 0 to 1 keeps the levels, from 1 to 2 changes them. hadLevels must be taken
    // before Texture::setFilter, as makesMipmaps reads m_filter.
    const bool sameLevels = (filter >= kFirstMipmapFilter) == (old >= kFirstMipmapFilter);
    const bool held = hasObject();
    const bool hadLevels = makesMipmaps();
    Texture::setFilter(filter);
    if (!held || !sameLevels) {
        try {
            if (held)
                charge(m_width, m_height, makesMipmaps());
            else
                m_charge.set(getStorageBytes(), chargeName(m_name));
        } catch (...) {
            Texture::setFilter(old);
            throw;
        }
    }
    if (!held) {
        deleteObject();
        return;
    }
    // The same object throughout, so that a unit it is bound on keeps it
    // and its unbind still undoes the bind. A filter of the same levels
    // keeps the storage and its contents.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, m_glName);
    if (sameLevels)
        Renderer::setTextureFilter(GL_TEXTURE_2D, m_filter);
    else
        makeStorage(hadLevels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

bool InternalTexture::makesMipmaps() const
{
    // Without automatic mipmaps only level 0 ever exists.
    return m_filter >= kFirstMipmapFilter && GLEW_SGIS_generate_mipmap;
}

void InternalTexture::create()
{
    if (hasObject())
        return;
    // Zeroed before the checks, so that after an early return bind sees 0 and enables nothing.
    m_glName = 0;
    const TextureFormat* format = uncompressedFormat(m_format);
    if (!format || !fitsTextureSide(m_width, TextureShape::Flat) || !fitsTextureSide(m_height, TextureShape::Flat))
        return;
    charge(m_width, m_height, makesMipmaps());
    makeObject(GL_TEXTURE_2D);
    makeStorage(false);
    glDisable(GL_TEXTURE_2D);
}

// Works on the bound texture and needs a known format. Passing no pixels leaves the contents
// undefined, so a filter change that gets here loses the picture until the next copy. When mipmaps
// are dropped, the levels above 0 become empty images; for a largest side of 4096 that is levels 1
// to 12, and the bound of 31 keeps the shift within an int.
void InternalTexture::makeStorage(bool hadLevels)
{
    const TextureFormat* format = uncompressedFormat(m_format);
    const bool mipmaps = makesMipmaps();
    Renderer::setTextureFilter(GL_TEXTURE_2D, m_filter);
    if (GLEW_SGIS_generate_mipmap)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, mipmaps ? GL_TRUE : GL_FALSE);
    if (mipmaps)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    else
        keepLevelZeroOnly(GL_TEXTURE_2D);
    setTightUnpacking();
    const auto internal = static_cast<GLint>(format->internalFormat);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, m_width, m_height, 0, format->pixelFormat, GL_UNSIGNED_BYTE, nullptr);
    // The levels the old filter made go with their charge.
    if (hadLevels && !mipmaps)
        for (GLint level = 1; level < 31 && (1 << level) <= maxTextureSide(TextureShape::Flat); ++level)
            glTexImage2D(GL_TEXTURE_2D, level, internal, 0, 0, 0, format->pixelFormat, GL_UNSIGNED_BYTE, nullptr);
}

void InternalTexture::bind()
{
    if (!hasObject())
        create();
    if (m_glName == 0)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_glName);
    loadTextureFlip();
}

void InternalTexture::unbind()
{
    if (m_glName == 0)
        return;
    resetTextureMatrix();
    glDisable(GL_TEXTURE_2D);
}

void InternalTexture::destroy()
{
    deleteObject();
    m_charge.clear();
}

void InternalTexture::charge(int width, int height, bool mipmaps)
{
    // Filter 0 stands for level 0 only: 64 by 64 gives 16384 bytes, with mipmaps 21845.
    m_charge.set(storageBytes(width, height, mipmaps ? m_filter : 0), chargeName(m_name));
}

bool InternalTexture::prepareCopy()
{
    if (!bindForCopy())
        return false;
    // With this on, GL rebuilds the other levels whenever a copy changes level 0.
    if (makesMipmaps())
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    return true;
}

void InternalTexture::copyFramebuffer(int x, int y, int width, int height)
{
    const TextureFormat* format = uncompressedFormat(m_format);
    if (!format || !fitsCopy(width, height) || !prepareCopy())
        return;
    // The copy gives the texture storage of its own size.
    charge(width, height, makesMipmaps());
    // m_width and m_height keep the set size; setFilter returns to it when it remakes the storage.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, format->internalFormat, x, y, width, height, 0);
    glDisable(GL_TEXTURE_2D);
}

void InternalTexture::copyFramebufferRegion(int xOffset, int yOffset, int x, int y, int width, int height)
{
    if (!fitsCopy(width, height) || !prepareCopy())
        return;
    // Allocates nothing, so nothing is charged; the region has to lie inside the existing storage
    // or GL reports an error.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xOffset, yOffset, x, y, width, height);
    glDisable(GL_TEXTURE_2D);
}

}
