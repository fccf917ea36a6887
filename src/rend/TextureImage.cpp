/*
 * Turns a decoded image into a GL texture and charges its storage. read and setImage delete the
 * old object, take the image and charge it at once; the upload waits until bind finds no object
 * and calls create. create picks an upload by the image's class, and the uploads make their checks
 * before beginUpload, so a refused image leaves the name 0 and bind enables nothing. The charge
 * and the uploads share bytesNeeded and uploadable, but each has its own conditions as well, so a
 * change to what can be uploaded has to be made in storageBytes too.
 */
#include "rend/TextureImage.h"

#include "img/ImageManager.h"
#include "rend/Renderer.h"
#include "rend/TextureFormat.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <stdexcept>

namespace Rend {

namespace {

constexpr std::int32_t kFirstMipmapFilter = 2;

// Pixel bytes an upload of the format reads: the pixels' own, or the 4 by 4
// blocks that cover them. Sides are at most the GL limit, so no overflow.
std::uint64_t bytesNeeded(const TextureFormat& format, Img::PixelFormat pixels, std::int64_t width,
                          std::int64_t height, std::int64_t depth)
{
    // A partly covered block counts whole: 5 by 5 texels with 8-byte blocks need 2 * 2 * 8 = 32
    // bytes.
    if (format.blockBytes > 0)
        return std::uint64_t(format.blockBytes) * std::uint64_t((width + 3) / 4) * std::uint64_t((height + 3) / 4) *
               std::uint64_t(depth);
    return std::uint64_t(Img::Image::formatSize(pixels)) * std::uint64_t(width) * std::uint64_t(height) *
           std::uint64_t(depth);
}

// The table entry of an image whose array holds what its size needs; null otherwise.
const TextureFormat* uploadable(const Img::PixelImage& image, std::int64_t width, std::int64_t height,
                                std::int64_t depth)
{
    const TextureFormat* format = findTextureFormat(static_cast<std::int32_t>(image.getFormat()));
    if (!format || !image.getData())
        return nullptr;
    // GL reads as many bytes as the sides ask for, so a shorter array would be read past its end.
    // A longer one passes.
    if (bytesNeeded(*format, image.getFormat(), width, height, depth) > image.getDataSize())
        return nullptr;
    return format;
}

// GLU's rounding of a side before it builds mipmaps: the nearest power of
// two, halves rounding up (3 to 4, 5 to 4, 6 to 8).
std::uint64_t nearestPowerOfTwo(std::uint64_t side)
{
    std::uint64_t power = 1;
    for (;;) {
        if (side <= 1)
            return power;
        // A side whose two top bits are set comes down to 3 and rounds up: 6 becomes 3 with power
        // 2, giving 8. For 5 the steps are 2, then 1, with power 4. A side of 0 gives 1.
        if (side == 3)
            return power * 4;
        side >>= 1;
        power *= 2;
    }
}

// Texels of every level from width x height down to 1 x 1.
std::uint64_t chainTexels(std::uint64_t width, std::uint64_t height)
{
    std::uint64_t texels = 0;
    for (;;) {
        texels += width * height;
        if (width == 1 && height == 1)
            return texels;
        // The shorter side stays at 1 while the longer one goes on halving: 4 by 2 counts 8 + 2 +
        // 1 = 11 texels.
        width = std::max<std::uint64_t>(width / 2, 1);
        height = std::max<std::uint64_t>(height / 2, 1);
    }
}

constexpr std::uint64_t kStoredTexelBytes = 4;

bool compressedUploadsWork()
{
    // The first extension brings the upload call and the second the DXT formats, so both are
    // needed.
    return GLEW_ARB_texture_compression && GLEW_EXT_texture_compression_s3tc;
}

// The uncompressed 1-D and 2-D calls and GLU take the internal format as a signed number; the
// other calls use the field as it is.
GLint asInternal(const TextureFormat& format)
{
    return static_cast<GLint>(format.internalFormat);
}

}

TextureImage::~TextureImage()
{
    // GL is called only when a name is held, so a texture that was never bound can be destroyed
    // without a context.
    if (m_image && m_glName != 0)
        destroy();
}

std::uint64_t TextureImage::storageBytes(const Img::Image& image, std::int32_t filter)
{
    const TextureFormat* format = findTextureFormat(static_cast<std::int32_t>(image.getFormat()));
    if (!format)
        return 0;
    const bool compressed = format->blockBytes > 0;
    const bool mipmaps = !compressed && filter >= kFirstMipmapFilter;
    // Charges one 2-D picture, or one face of a cube map. A 5 by 3 RGB picture takes 5 * 3 * 4 =
    // 60 bytes under filter 1; under filter 2 it is scaled to 4 by 4, whose chain of 16 + 4 + 1
    // texels takes 84.
    const auto picture = [&](const Img::PixelImage& pixels, std::uint64_t width, std::uint64_t height) {
        if (width < 1 || height < 1 || !uploadable(pixels, std::int64_t(width), std::int64_t(height), 1))
            return std::uint64_t(0);
        if (compressed)
            return bytesNeeded(*format, image.getFormat(), std::int64_t(width), std::int64_t(height), 1);
        if (mipmaps)
            return chainTexels(nearestPowerOfTwo(width), nearestPowerOfTwo(height)) * kStoredTexelBytes;
        return width * height * kStoredTexelBytes;
    };
    // The classes are tried in the same order as in create, so an image is charged as the kind it
    // will be uploaded as.
    if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(&image)) {
        const std::int32_t side = cube->getWidth();
        if (!cube->isComplete() || cube->getHeight() != side || side < 1)
            return 0;
        std::uint64_t bytes = 0;
        for (std::int32_t i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
            const Core::Ref<Img::Image2D> face = cube->getFace(i);
            const std::uint64_t faceBytes = face->getWidth() == side && face->getHeight() == side
                                                ? picture(*face, std::uint64_t(side), std::uint64_t(side))
                                                : 0;
            // One face that cannot be uploaded brings the whole cube to 0, since no object is made
            // for the others.
            if (faceBytes == 0)
                return 0;
            bytes += faceBytes;
        }
        return bytes;
    }
    if (const auto* volume = dynamic_cast<const Img::Image3D*>(&image)) {
        const std::int32_t width = volume->getWidth(), height = volume->getHeight(), depth = volume->getDepth();
        if (compressed || width < 1 || height < 1 || depth < 1 || !uploadable(*volume, width, height, depth))
            return 0;
        return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(depth) * kStoredTexelBytes;
    }
    // A negative side is raised to 0 before the cast; as an unsigned number it would be huge and
    // pass the test for less than 1.
    if (const auto* flat = dynamic_cast<const Img::Image2D*>(&image))
        return picture(*flat, std::uint64_t(std::max(flat->getWidth(), 0)), std::uint64_t(std::max(flat->getHeight(), 0)));
    if (const auto* strip = dynamic_cast<const Img::Image1D*>(&image)) {
        const std::int32_t width = strip->getWidth();
        if (compressed || width < 1 || !uploadable(*strip, width, 1, 1))
            return 0;
        // A strip is a picture of height 1: width 6 under filter 2 becomes 8, and 8 + 4 + 2 + 1
        // texels take 60 bytes.
        return (mipmaps ? chainTexels(nearestPowerOfTwo(std::uint64_t(width)), 1) : std::uint64_t(width)) *
               kStoredTexelBytes;
    }
    // create has no upload for any other image class either.
    return 0;
}

void TextureImage::charge()
{
    if (!m_image) {
        m_charge.clear();
        return;
    }
    try {
        // Uses the current m_filter, so callers must store a new filter before they charge. The
        // name comes from the image, so it is taken while the image is still held.
        m_charge.set(storageBytes(*m_image, m_filter), Core::MemoryTotal::nameOf(*this, getName()));
    } catch (...) {
        // Refused: a texture without its image makes and holds nothing.
        m_image.reset();
        m_charge.clear();
        // The caller still learns of the refusal, while a later bind finds no image and returns
        // early.
        throw;
    }
}

void TextureImage::read(std::istream& in)
{
    // The filter comes first in the body, and the charge below depends on it.
    Texture::read(in);
    // Without this, bind would find the old object and go on showing the old picture.
    if (m_image)
        destroy();
    m_image = Img::ImageManager::instance().find(Core::readString(in));
    charge();
}

void TextureImage::setFilter(std::int32_t filter)
{
    // The levels an upload made are the old filter's.
    if (m_image && filter != m_filter)
        destroy();
    // Stored before the charge: a 4 by 4 RGB picture going from filter 1 to 2 rises from 64 to 84
    // bytes. The next bind uploads again with the new filter.
    Texture::setFilter(filter);
    charge();
}

void TextureImage::write(std::ostream& out) const
{
    Texture::write(out);
    // An image that was found by its alias is still written under its name.
    Core::writeString(out, getName());
}

bool TextureImage::matchesName(const std::string& name) const
{
    // An empty name matches nothing, so a lookup without a name does not hit an image whose alias
    // is empty.
    return m_image && !name.empty() && (name == m_image->getName() || name == m_image->getAlias());
}

std::string TextureImage::getName() const
{
    return m_image ? m_image->getName() : std::string();
}

void TextureImage::setImage(const Core::Ref<Img::Image>& image)
{
    // Happens for the same image too, so setting it again is a way to send pixels that were
    // changed in place.
    if (m_image)
        destroy();
    m_image = image;
    charge();
}

void TextureImage::bind()
{
    if (!m_image)
        return;
    // A refused image leaves no object, so its checks run again at each bind. What create throws
    // for a missing extension passes through here.
    if (!hasObject())
        create();
    if (m_glName == 0)
        return;
    // Needed even right after create, because endUpload turns the target off.
    glEnable(m_target);
    glBindTexture(m_target, m_glName);
}

void TextureImage::unbind()
{
    // A filter or image changed while bound, or an image taken away,
    // deleted the object the unit enabled: its target still goes off.
    if (m_target != 0)
        glDisable(m_target);
}

void TextureImage::destroy()
{
    deleteObject();
}

void TextureImage::create()
{
    if (!m_image || hasObject())
        return;
    // A stale name (its object deleted under us) is forgotten, not reused.
    m_glName = 0;
    const Img::Image* image = m_image.get();
    // The first cast that succeeds decides, so a class derived from another one in this chain must
    // be tested before its base.
    if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(image))
        uploadCubeMap(*cube);
    else if (const auto* volume = dynamic_cast<const Img::Image3D*>(image))
        upload3D(*volume);
    else if (const auto* picture = dynamic_cast<const Img::Image2D*>(image))
        upload2D(*picture);
    else if (const auto* strip = dynamic_cast<const Img::Image1D*>(image))
        upload1D(*strip);
}

void TextureImage::beginUpload(unsigned target)
{
    // Recorded for endUpload, bind and unbind, which have no other way to know the image's kind.
    m_target = target;
    makeObject(target);
    // Sets the filter on whatever texture is bound to the target, so it has to follow makeObject.
    Renderer::setTextureFilter(target, m_filter);
    setTightUnpacking();
}

void TextureImage::endUpload(bool levelZeroOnly)
{
    if (levelZeroOnly)
        keepLevelZeroOnly(m_target);
    // Undoes the enable in makeObject, so create called on its own does not leave texturing on.
    // The new object stays bound.
    glDisable(m_target);
}

void TextureImage::upload1D(const Img::Image1D& image)
{
    const std::int32_t width = image.getWidth();
    // Comes before the byte count, which relies on sides that are positive and within the limit.
    if (!fitsTextureSide(width, TextureShape::Flat))
        return;
    const TextureFormat* format = uploadable(image, width, 1, 1);
    if (!format || format->blockBytes > 0)
        return;
    beginUpload(GL_TEXTURE_1D);
    const bool mipmaps = m_filter >= kFirstMipmapFilter;
    if (mipmaps)
        gluBuild1DMipmaps(GL_TEXTURE_1D, asInternal(*format), width, format->pixelFormat, GL_UNSIGNED_BYTE,
                          image.getData());
    else
        glTexImage1D(GL_TEXTURE_1D, 0, asInternal(*format), width, 0, format->pixelFormat, GL_UNSIGNED_BYTE,
                     image.getData());
    // GLU has sent every level down to 1, so only a single-level upload needs the level limit.
    endUpload(!mipmaps);
}

void TextureImage::upload2D(const Img::Image2D& image)
{
    const std::int32_t width = image.getWidth();
    const std::int32_t height = image.getHeight();
    if (!fitsTextureSide(width, TextureShape::Flat) || !fitsTextureSide(height, TextureShape::Flat))
        return;
    const TextureFormat* format = uploadable(image, width, height, 1);
    if (!format)
        return;
    if (format->blockBytes > 0) {
        if (!compressedUploadsWork())
            return;
        beginUpload(GL_TEXTURE_2D);
        // GL wants exactly the bytes of the blocks, so the size is worked out from the sides and
        // not taken from the array, which may be longer.
        const auto size = static_cast<GLsizei>(bytesNeeded(*format, image.getFormat(), width, height, 1));
        glCompressedTexImage2DARB(GL_TEXTURE_2D, 0, format->internalFormat, width, height, 0, size,
                                  image.getData());
        // A mipmap filter may be set here as well, and only level 0 was sent.
        endUpload(true);
        return;
    }
    beginUpload(GL_TEXTURE_2D);
    const bool mipmaps = m_filter >= kFirstMipmapFilter;
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, asInternal(*format), width, height, format->pixelFormat, GL_UNSIGNED_BYTE,
                          image.getData());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, asInternal(*format), width, height, 0, format->pixelFormat,
                     GL_UNSIGNED_BYTE, image.getData());
    endUpload(!mipmaps);
}

void TextureImage::upload3D(const Img::Image3D& image)
{
    // Asked before anything about the image, so even an image that would be refused quietly throws
    // here.
    if (!GLEW_EXT_texture3D)
        throw std::runtime_error("3D textures are not supported");
    const std::int32_t width = image.getWidth();
    const std::int32_t height = image.getHeight();
    const std::int32_t depth = image.getDepth();
    if (!fitsTextureSide(width, TextureShape::Volume) || !fitsTextureSide(height, TextureShape::Volume) ||
        !fitsTextureSide(depth, TextureShape::Volume))
        return;
    const TextureFormat* format = uploadable(image, width, height, depth);
    if (!format || format->blockBytes > 0)
        return;
    beginUpload(GL_TEXTURE_3D_EXT);
    glTexImage3DEXT(GL_TEXTURE_3D_EXT, 0, format->internalFormat, width, height, depth, 0, format->pixelFormat,
                    GL_UNSIGNED_BYTE, image.getData());
    endUpload(true);
}

void TextureImage::uploadCubeMap(const Img::ImageCubeMap& image)
{
    // Either extension will do, as both use the same values for the targets.
    if (!GLEW_ARB_texture_cube_map && !GLEW_EXT_texture_cube_map)
        throw std::runtime_error("Cubemap textures are not supported");
    if (!image.isComplete())
        return;
    const std::int32_t side = image.getWidth();
    // GL takes square faces only.
    if (image.getHeight() != side || !fitsTextureSide(side, TextureShape::Cube))
        return;
    const TextureFormat* format = findTextureFormat(static_cast<std::int32_t>(image.getFormat()));
    if (!format)
        return;
    // All faces are checked before the object is made, so a bad last face cannot leave a partly
    // filled cube.
    for (std::int32_t i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
        const Core::Ref<Img::Image2D> face = image.getFace(i);
        if (face->getWidth() != side || face->getHeight() != side || face->getFormat() != image.getFormat() ||
            !uploadable(*face, side, side, 1))
            return;
    }
    const bool compressed = format->blockBytes > 0;
    if (compressed && !compressedUploadsWork())
        return;
    beginUpload(GL_TEXTURE_CUBE_MAP_ARB);
    const bool mipmaps = !compressed && m_filter >= kFirstMipmapFilter;
    for (std::int32_t i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
        const Core::Ref<Img::Image2D> face = image.getFace(i);
        // GL numbers the face targets in a row: +X, -X, +Y, -Y, +Z, -Z. Face 2 therefore goes to
        // +Y, and the image must hold its faces in that order.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + static_cast<GLenum>(i);
        if (compressed) {
            const auto size = static_cast<GLsizei>(bytesNeeded(*format, image.getFormat(), side, side, 1));
            glCompressedTexImage2DARB(target, 0, format->internalFormat, side, side, 0, size, face->getData());
        } else if (mipmaps) {
            gluBuild2DMipmaps(target, asInternal(*format), side, side, format->pixelFormat, GL_UNSIGNED_BYTE,
                              face->getData());
        } else {
            glTexImage2D(target, 0, asInternal(*format), side, side, 0, format->pixelFormat, GL_UNSIGNED_BYTE,
                         face->getData());
        }
    }
    // Called once after the last face, because the level limit belongs to the whole cube map and
    // not to a face.
    endUpload(!mipmaps);
}

}
