/*
 * Turns DirectDraw Surface bytes into an image without converting the pixels. decode checks the
 * signature and length, picks the format, reads the sides, and then builds a cube map, volume,
 * strip or picture as the header asks. Sizes are checked against the bytes present before anything
 * is copied, and copyInto then fills an array that the image has allocated and charged itself.
 * Failures leave as exceptions, so a returned handle holds an image.
 */
#include "img/ImageLoaderDDS.h"

#include "core/MemoryTotal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Img {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::uint32_t kCubeMapBit = 0x200;
constexpr std::uint32_t kVolumeBit = 0x200000;

// The code has a fifth char only for the literal's terminating zero; comparisons use the first
// four. blockBytes is the size of one 4 x 4 pixel block.
struct FourCCFormat {
    char fourCC[5];
    PixelFormat format;
    std::uint64_t blockBytes;
};

constexpr FourCCFormat kCompressedFormats[] = {
    {"DXT1", PixelFormat::DXT1, 8},
    {"DXT3", PixelFormat::DXT3, 16},
    {"DXT5", PixelFormat::DXT5, 16},
};

[[noreturn]] void throwNotDds()
{
    throw std::runtime_error("This is not an DDS file.");
}

[[noreturn]] void throwUnsupported()
{
    throw std::runtime_error("Unsupported pixel format in DDS file.");
}

std::uint32_t wordAt(const std::uint8_t* data, std::size_t offset)
{
    // Assembled byte by byte as little-endian, so neither the host's byte order nor the alignment
    // of data matters. Widening each byte first keeps the shift by 24 out of signed int.
    return std::uint32_t(data[offset]) | std::uint32_t(data[offset + 1]) << 8 |
           std::uint32_t(data[offset + 2]) << 16 | std::uint32_t(data[offset + 3]) << 24;
}

struct Layout {
    PixelFormat format;
    // 0 for uncompressed formats.
    std::uint64_t blockBytes;
};

Layout chooseFormat(const std::uint8_t* header)
{
    // A known four-character code wins; the bit count is looked at only when none matches.
    for (const FourCCFormat& entry : kCompressedFormats)
        if (std::memcmp(header + 84, entry.fourCC, 4) == 0)
            return {entry.format, entry.blockBytes};
    switch (wordAt(header, 88)) {
    case 8:
        return {PixelFormat::Intensity, 0};
    case 24:
        return {PixelFormat::RGB, 0};
    case 32:
        return {PixelFormat::RGBA, 0};
    default:
        throwUnsupported();
    }
}

// Bytes of one level of width x height (each at most kMaxImageSide).
std::uint64_t levelBytes(const Layout& layout, std::uint64_t width, std::uint64_t height)
{
    // Partial blocks are stored whole, so sides round up to multiples of 4: a 5 x 5 DXT1 level
    // takes 2 * 2 * 8 = 32 bytes, and a 1 x 1 level still takes 8.
    if (layout.blockBytes)
        return (width + 3) / 4 * ((height + 3) / 4) * layout.blockBytes;
    return width * height * std::uint64_t(Image::formatSize(layout.format));
}

std::int32_t checkedSide(std::uint32_t side)
{
    // Compared while unsigned, so a huge stored value cannot turn negative. The limit also keeps
    // the size products in decode within 64 bits.
    if (side == 0 || side > kMaxImageSide)
        throwNotDds();
    return static_cast<std::int32_t>(side);
}

// The stored bytes into the image's own array, charged under `what` first.
template <class Allocate>
void copyInto(PixelImage& image, const std::uint8_t* data, std::size_t size, Allocate allocate)
{
    // The callback lets each image class use its own allocate arguments. A refused layout throws
    // here, while an exception from the memory charge passes straight through.
    if (!allocate() || image.getDataSize() < size)
        throwNotDds();
    if (size)
        std::memcpy(image.getData(), data, size);
}

// The six faces follow one another, each with its whole mip chain, and each
// face image keeps its chain.
Core::Ref<Image> makeCubeMap(const Layout& layout, std::int32_t width, std::int32_t height,
                             std::uint32_t mipCount, const std::uint8_t* pixels, std::size_t size,
                             const std::string& what)
{
    // Counts the halvings down to 1: a longer side of 256 allows 9 levels. Refusing more also
    // keeps the shifts below in range, as the largest side allows only 15.
    std::uint32_t possibleLevels = 1;
    while ((std::max(width, height) >> possibleLevels) > 0)
        ++possibleLevels;
    // A stored count of 0 means just the first level.
    const std::uint32_t levels = std::max<std::uint32_t>(mipCount, 1);
    if (levels > possibleLevels)
        throwNotDds();
    std::uint64_t faceBytes = 0;
    // The shorter side stays at 1 once it gets there. An 8 x 8 DXT1 face with 4 levels takes 32 +
    // 8 + 8 + 8 = 56 bytes, so the cube needs 336.
    for (std::uint32_t level = 0; level < levels; ++level)
        faceBytes += levelBytes(layout, static_cast<std::uint64_t>(std::max(width >> level, 1)),
                                static_cast<std::uint64_t>(std::max(height >> level, 1)));
    if (faceBytes * ImageCubeMap::kFaceCount > size)
        throwNotDds();

    // The whole cube is refused before any face is copied; each face then
    // takes its share over as it is made.
    Core::MemoryCharge facesToCome;
    facesToCome.set(faceBytes * ImageCubeMap::kFaceCount, what);
    Core::Ref<ImageCubeMap> cube(new ImageCubeMap);
    // Set before any face is added, so setFace checks each face against the header's size and
    // format.
    cube->setSize(width, height, layout.format);
    for (std::int32_t face = 0; face < ImageCubeMap::kFaceCount; ++face) {
        // Lowered by one face just before that face charges itself: 5 shares stay reserved while
        // face 0 is made and none for face 5. Otherwise the total would briefly count seven faces.
        facesToCome.set(faceBytes * static_cast<std::uint64_t>(ImageCubeMap::kFaceCount - 1 - face), what);
        Core::Ref<Image2D> image(new Image2D);
        copyInto(*image, pixels + static_cast<std::uint64_t>(face) * faceBytes, faceBytes, [&] {
            return image->allocate(width, height, layout.format, what, faceBytes);
        });
        cube->setFace(face, Core::Ref<Image>(image.get()));
    }
    return Core::Ref<Image>(cube.get());
}

Core::Ref<Image> decode(const Core::Ref<Core::Resource>& resource)
{
    const std::uint8_t* data = resource ? resource->getData() : nullptr;
    const std::size_t size = resource ? resource->getSize() : 0;
    // The length is tested before the signature, and it covers every header offset read below. A
    // null resource also ends here, so resource can be dereferenced afterwards.
    if (!data || size < kHeaderSize || std::memcmp(data, "DDS ", 4) != 0)
        throwNotDds();

    const Layout layout = chooseFormat(data);
    const std::int32_t height = checkedSide(wordAt(data, 12));
    const std::int32_t width = checkedSide(wordAt(data, 16));
    const std::uint32_t caps2 = wordAt(data, 112);
    const std::uint8_t* pixels = data + kHeaderSize;
    const std::size_t pixelBytes = size - kHeaderSize;
    const std::string what = Core::MemoryTotal::nameOf(*resource, resource->getName());

    // Tested before the volume bit, so a file with both set is read as a cube map.
    if (caps2 & kCubeMapBit)
        return makeCubeMap(layout, width, height, wordAt(data, 28), pixels, pixelBytes, what);

    const bool volume = (caps2 & kVolumeBit) != 0;
    // Textures upload compressed blocks only as 2-D pictures.
    if (layout.blockBytes && (volume || height == 1))
        throwUnsupported();
    // The depth field is read only for volumes; elsewhere its value is ignored and cannot fail the
    // file.
    const std::int32_t depth = volume ? checkedSide(wordAt(data, 24)) : 1;
    const std::uint64_t needed = levelBytes(layout, static_cast<std::uint64_t>(width),
                                            static_cast<std::uint64_t>(height)) * std::uint64_t(depth);
    // Only the first level must be present; bytes after it are kept as they are. The image's own
    // limit sees a compressed layout as 0 bytes, so this is where the first level of such a
    // picture is held to kMaxImageBytes.
    if (needed > pixelBytes || needed > kMaxImageBytes)
        throwNotDds();

    // Every mip level as stored goes along.
    Core::Ref<PixelImage> image;
    if (volume) {
        Core::Ref<Image3D> volumeImage(new Image3D);
        copyInto(*volumeImage, pixels, pixelBytes, [&] {
            return volumeImage->allocate(width, height, depth, layout.format, what, pixelBytes);
        });
        image = volumeImage;
    } else if (height == 1) {
        Core::Ref<Image1D> strip(new Image1D);
        copyInto(*strip, pixels, pixelBytes, [&] { return strip->allocate(width, layout.format, what, pixelBytes); });
        image = strip;
    } else {
        Core::Ref<Image2D> picture(new Image2D);
        copyInto(*picture, pixels, pixelBytes,
                 [&] { return picture->allocate(width, height, layout.format, what, pixelBytes); });
        image = picture;
    }
    return Core::Ref<Image>(image.get());
}

}

// All three loads run the same decode, so the file decides the kind of image: load1D may well
// return a cube map, and callers must look at what they got.
Core::Ref<Image> ImageLoaderDDS::load1D(const Core::Ref<Core::Resource>& resource, std::int32_t)
{
    return decode(resource);
}

Core::Ref<Image> ImageLoaderDDS::load2D(const Core::Ref<Core::Resource>& resource, std::int32_t)
{
    return decode(resource);
}

Core::Ref<Image> ImageLoaderDDS::load3D(const Core::Ref<Core::Resource>& resource, std::int32_t)
{
    return decode(resource);
}

}
