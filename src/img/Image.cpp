/*
 * Keeps the pixels of 1-D, 2-D and 3-D images in one packed byte array and gathers six 2-D images
 * into a cube map. Allocating and adopting both pass through setLayout, which empties the image,
 * checks the sides and records the layout; the memory charge follows, and the array last, so a
 * failure at any step leaves an empty image. Pixel reads and writes rely on offsetOf to decide
 * whether a pixel exists. The cube map holds one size and format, against which setFace matches
 * each face.
 */
#include "img/Image.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

namespace Img {

namespace {

// Indexed by the PixelFormat value, so the order must follow the enum: RGBA is 8 and entry 8 is 4.
// The assertion below catches a wrong count, not a wrong order.
constexpr std::int32_t kFormatSizes[] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 3, 4, 0, 0, 0};
static_assert(sizeof(kFormatSizes) / sizeof(kFormatSizes[0]) == kPixelFormatCount);

bool validSide(std::int32_t side)
{
    return side >= 0 && side <= kMaxImageSide;
}

}

std::int32_t Image::formatSize(PixelFormat format)
{
    // The value may come from stored data and match no enumerator, so it is range-checked before
    // it indexes the table.
    const auto index = static_cast<std::int32_t>(format);
    return index >= 0 && index < kPixelFormatCount ? kFormatSizes[index] : 0;
}

void PixelImage::clear()
{
    m_width = m_height = m_depth = m_bytesPerPixel = 0;
    // The array is freed before its charge is given back, so the total does not drop while the
    // bytes are still held. Name, alias and format stay as they were.
    m_data.reset();
    m_dataSize = 0;
    m_charge.clear();
}

std::uint64_t PixelImage::layoutBytes(std::int32_t width, std::int32_t height, std::int32_t depth,
                                      PixelFormat format)
{
    // The 0 for a bad side looks the same as that of an empty or compressed layout, so setLayout
    // checks the sides itself. A 640 x 480 x 1 RGB layout gives 921600.
    if (!validSide(width) || !validSide(height) || !validSide(depth))
        return 0;
    // Each side is at most 2^14, so the product fits in 64 bits.
    return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(depth) *
           std::uint64_t(formatSize(format));
}

std::string PixelImage::chargeName(const std::string& what) const
{
    return what.empty() ? "image \"" + getName() + "\"" : what;
}

bool PixelImage::setLayout(std::int32_t width, std::int32_t height, std::int32_t depth,
                           PixelFormat format)
{
    // Old pixels go even if the new layout is then refused. On success the layout is recorded but
    // there is no array yet; the caller must supply it.
    clear();
    if (!validSide(width) || !validSide(height) || !validSide(depth))
        return false;
    const std::int32_t bytesPerPixel = formatSize(format);
    if (layoutBytes(width, height, depth, format) > kMaxImageBytes)
        return false;
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_bytesPerPixel = bytesPerPixel;
    setFormat(format);
    return true;
}

bool PixelImage::allocateLayout(std::int32_t width, std::int32_t height, std::int32_t depth,
                                PixelFormat format, const std::string& what, std::size_t bytes)
{
    if (!setLayout(width, height, depth, format))
        return false;
    const std::size_t layout = static_cast<std::size_t>(layoutBytes(width, height, depth, format));
    // A 4 x 4 RGB image needs 48 bytes; a caller passing 63 also gets room for the 2 x 2 and 1 x 1
    // levels (12 + 3). Compressed formats have a layout of 0, so for them the passed count alone
    // decides.
    if (bytes < layout)
        bytes = layout;
    // A zero side, or a compressed format without a count, succeeds with no array.
    if (bytes == 0)
        return true;
    // Charged first, so that a refused size allocates nothing.
    try {
        m_charge.set(bytes, chargeName(what));
    } catch (...) {
        // setLayout has already recorded the sides; without this the image would claim pixels it
        // lacks.
        clear();
        throw;
    }
    // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into a false
    // return. The clear below then gives the charge back too.
    m_data.reset(new (std::nothrow) std::uint8_t[bytes]());
    if (!m_data) {
        clear();
        return false;
    }
    m_dataSize = bytes;
    return true;
}

bool PixelImage::adoptLayout(std::int32_t width, std::int32_t height, std::int32_t depth,
                             PixelFormat format, std::unique_ptr<std::uint8_t[]> data,
                             std::size_t size)
{
    if (!setLayout(width, height, depth, format))
        return false;
    // A null array counts as length 0 whatever size says. Otherwise size must be the array's real
    // length, because offsetOf bounds every access by it.
    const std::size_t kept = data ? size : 0;
    // The array exists already: past the total it goes.
    try {
        m_charge.set(kept, chargeName({}));
    } catch (...) {
        clear();
        throw;
    }
    m_data = std::move(data);
    m_dataSize = kept;
    return true;
}

std::int64_t PixelImage::offsetOf(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    // Compressed formats have 0 bytes per pixel, so none of their pixels can be addressed singly.
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || z < 0 || z >= m_depth ||
        m_bytesPerPixel == 0)
        return -1;
    // In a 4 x 3 RGB image, pixel (1, 2, 0) starts at (1 + 2 * 4) * 3 = 27.
    const std::uint64_t offset =
        (std::uint64_t(x) + (std::uint64_t(y) + std::uint64_t(z) * std::uint64_t(m_height)) *
                                std::uint64_t(m_width)) *
        std::uint64_t(m_bytesPerPixel);
    // An adopted array may be shorter than the layout.
    if (offset + std::uint64_t(m_bytesPerPixel) > m_dataSize)
        return -1;
    return static_cast<std::int64_t>(offset);
}

void PixelImage::setPixelAt(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t value)
{
    const std::int64_t offset = offsetOf(x, y, z);
    if (offset < 0)
        return;
    std::uint8_t* pixel = m_data.get() + offset;
    // Filled from the last byte back, taking the lowest bits first: 0x112233 in RGB is stored as
    // 11 22 33. Bits above the pixel's size are dropped.
    for (std::int32_t i = m_bytesPerPixel - 1; i >= 0; --i) {
        pixel[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

std::uint32_t PixelImage::getPixelAt(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    const std::int64_t offset = offsetOf(x, y, z);
    if (offset < 0)
        return 0;
    const std::uint8_t* pixel = m_data.get() + offset;
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < m_bytesPerPixel; ++i)
        value = (value << 8) | pixel[i];
    return value;
}

namespace {

// Rec. 601 weights in thousandths; they sum to 1000, so grey stays exact.
std::uint8_t luma(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // Adding 500 rounds to nearest: pure red gives (76245 + 500) / 1000 = 76. White gives 255, so
    // the result fits a byte.
    return static_cast<std::uint8_t>((red * 299u + green * 587u + blue * 114u + 500u) / 1000u);
}

std::uint32_t byteOf(std::uint32_t value, int index)
{
    return (value >> (8 * index)) & 0xFFu;
}

}

std::uint8_t Image2D::getGreyLevel(std::int32_t x, std::int32_t y) const
{
    const std::uint32_t p = getPixel(x, y);
    // Packed values hold the first byte highest, so byte index 0 is the last in memory.
    switch (getFormat()) {
    case PixelFormat::LuminanceAlpha:
        return static_cast<std::uint8_t>(byteOf(p, 1));
    case PixelFormat::RGB:
        return luma(byteOf(p, 2), byteOf(p, 1), byteOf(p, 0));
    case PixelFormat::RGBA:
        return luma(byteOf(p, 3), byteOf(p, 2), byteOf(p, 1));
    case PixelFormat::BGR:
        return luma(byteOf(p, 0), byteOf(p, 1), byteOf(p, 2));
    case PixelFormat::BGRA:
        return luma(byteOf(p, 1), byteOf(p, 2), byteOf(p, 3));
    default:
        // One byte a pixel, or none for the compressed formats (the value is then 0).
        return static_cast<std::uint8_t>(byteOf(p, 0));
    }
}

void ImageCubeMap::setSize(std::int32_t width, std::int32_t height, PixelFormat format)
{
    m_width = width;
    m_height = height;
    setFormat(format);
}

bool ImageCubeMap::hasFaces() const
{
    for (const Core::Ref<Image2D>& face : m_faces)
        if (face)
            return true;
    return false;
}

bool ImageCubeMap::isComplete() const
{
    for (const Core::Ref<Image2D>& face : m_faces)
        if (!face)
            return false;
    return true;
}

void ImageCubeMap::setFace(std::int32_t index, const Core::Ref<Image>& image)
{
    // Tested first, so a bad index is ignored even when the image would be refused.
    if (index < 0 || index >= kFaceCount)
        return;
    Image* given = image.get();
    // An exact type match, so classes derived from Image2D are refused too, and the static_cast
    // below is valid.
    if (!given || typeid(*given) != typeid(Image2D))
        throw std::runtime_error("CubeMap can only use 2D images");
    Image2D* face = static_cast<Image2D*>(given);
    // Once a face is set the cube's size is that face's, even when it is 0.
    if ((m_width == 0 || m_height == 0) && !hasFaces())
        setSize(face->getWidth(), face->getHeight(), face->getFormat());
    // Right after setSize has taken the face's values both checks pass, so a throw here leaves the
    // cube unchanged.
    if (face->getWidth() != m_width || face->getHeight() != m_height)
        throw std::runtime_error("CubeMap sides must have same size");
    // Textures upload every face with the cube's format.
    if (face->getFormat() != getFormat())
        throw std::runtime_error("CubeMap sides must have same format");
    m_faces[static_cast<std::size_t>(index)] = face;
}

Core::Ref<Image2D> ImageCubeMap::getFace(std::int32_t index) const
{
    if (index < 0 || index >= kFaceCount)
        return Core::Ref<Image2D>();
    return m_faces[static_cast<std::size_t>(index)];
}

}
