#include "img/ImageLoaderPNG.h"

#include "img/PixelConversion.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Img {

namespace {

// Deflate cannot expand data by more than this factor.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Per decode, so decodes cannot disturb each other.
struct MemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "Read Error");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Everything a decode owns lives here, outside the frame that libpng's
// errors jump back into, and is freed on every path by the destructor.
struct Decode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    MemorySource source;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::vector<png_bytep> rowPointers;
    Core::Ref<PixelImage> image;
    // The charge's name, and what the buffers above hold of the total.
    std::string what;
    Core::MemoryCharge scratch;
    // libpng's reason for failing; a fixed buffer, as its handlers must not
    // throw.
    std::array<char, 256> failure{};

    ~Decode() { png_destroy_read_struct(&png, &info, &endInfo); }
};

void keepReason(Decode& d, png_const_charp message)
{
    std::snprintf(d.failure.data(), d.failure.size(), "%s", message ? message : "");
}

// In place of libpng's handlers, which print to standard error.
[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    keepReason(*static_cast<Decode*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

// libpng goes on past what it warns about: an ancillary chunk it cannot use
// (a colour profile, text, a time) is dropped, and so is the warning, as the
// pixels are as stored.
void onWarning(png_structp, png_const_charp) {}

// Only trivially destructible locals, none read after a jump: libpng's
// errors longjmp back to the setjmp below. Allocations that fail throw
// std::bad_alloc from this frame, not through libpng.
bool readPicture(Decode& d, PixelFormat format, bool firstRowOnly)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;

    png_set_sig_bytes(d.png, 0);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width > kMaxImageSide || height > kMaxImageSide)
        png_error(d.png, "Image too large");
    const std::uint64_t storedRowBytes = png_get_rowbytes(d.png, d.info);

    if (colourType == PNG_COLOR_TYPE_PALETTE && depth <= 8)
        png_set_expand(d.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand(d.png);
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS))
        png_set_expand(d.png);
    if (depth == 16)
        png_set_strip_16(d.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(d.png);
    // Four-byte output of a picture without alpha gets its opaque alpha from
    // libpng, so rows decode in place.
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(d.png, d.info, PNG_INFO_tRNS);
    if (!hasAlpha && isStoredAs(4, format))
        png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    const std::int32_t channels = png_get_channels(d.png, d.info);
    const std::size_t rowBytes = png_get_rowbytes(d.png, d.info);
    if ((channels != 3 && channels != 4) || depth != 8 || rowBytes != std::size_t(width) * static_cast<std::size_t>(channels))
        png_error(d.png, "Unexpected pixel layout");

    // A header may claim far more rows than the data can inflate to; such a
    // picture would fail on a short read anyway, so fail before allocating.
    const bool wholePicture = passes > 1;
    const std::uint64_t rowsNeeded = wholePicture || !firstRowOnly ? height : 1;
    if (rowsNeeded * (storedRowBytes + 1) > d.source.size * kMaxInflateRatio + 1024)
        png_error(d.png, "Read Error");

    const std::int32_t outHeight = firstRowOnly ? 1 : static_cast<std::int32_t>(height);
    const bool inPlace = isStoredAs(channels, format);
    // The whole picture as decoded where passes meet and it is converted or
    // cut to a row, else one row where it is converted; a row pointer a row.
    const std::uint64_t scratchBytes =
        wholePicture ? std::uint64_t(height) * sizeof(png_bytep) +
                           (!inPlace || firstRowOnly ? std::uint64_t(height) * rowBytes : 0)
                     : (!inPlace ? rowBytes : 0);
    d.image = makePicture(width, height, format, firstRowOnly, d.what, scratchBytes, d.scratch);
    if (!d.image)
        png_error(d.png, "Insufficient memory");

    std::uint8_t* target = d.image->getData();
    const std::size_t targetRowBytes = std::size_t(width) * static_cast<std::size_t>(Image::formatSize(format));
    auto storeRow = [&](const std::uint8_t* row, std::int32_t y) {
        convertRow(row, channels, static_cast<std::int32_t>(width), format, LuminanceSource::Blue,
                   target + std::size_t(y) * targetRowBytes);
    };

    if (wholePicture) {
        // Every pass adds pixels to rows that earlier passes began.
        std::uint8_t* rows = target;
        if (!inPlace || firstRowOnly) {
            d.buffer.reset(new std::uint8_t[std::size_t(height) * rowBytes]);
            rows = d.buffer.get();
        }
        d.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            d.rowPointers[y] = rows + std::size_t(y) * rowBytes;
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(d.png, d.rowPointers.data(), nullptr, height);
        if (rows != target)
            for (std::int32_t y = 0; y < outHeight; ++y)
                storeRow(d.rowPointers[static_cast<std::size_t>(y)], y);
        return true;
    }

    if (!inPlace)
        d.buffer.reset(new std::uint8_t[rowBytes]);
    for (std::int32_t y = 0; y < outHeight; ++y) {
        if (inPlace) {
            png_read_row(d.png, target + std::size_t(y) * rowBytes, nullptr);
        } else {
            png_read_row(d.png, d.buffer.get(), nullptr);
            storeRow(d.buffer.get(), y);
        }
    }
    return true;
}

}

Core::Ref<PixelImage> ImageLoaderPNG::decode(const Core::Resource& resource, PixelFormat format, bool firstRowOnly)
{
    m_lastError.clear();
    m_lastScratchBytes = 0;
    Decode d;
    d.what = Core::MemoryTotal::nameOf(resource, resource.getName());
    d.source.data = resource.getData();
    d.source.size = resource.getSize();
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, onError, onWarning);
    if (d.png) {
        d.info = png_create_info_struct(d.png);
        d.endInfo = png_create_info_struct(d.png);
    }
    if (!d.png || !d.info || !d.endInfo) {
        m_lastError = "Insufficient memory";
        return {};
    }
    png_set_read_fn(d.png, &d.source, readFromMemory);
    // A chunk whose bytes fail their check means a damaged file, ancillary
    // or not: the chunk libpng would drop may be the transparency.
    png_set_crc_action(d.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
    if (!readPicture(d, format, firstRowOnly)) {
        m_lastError = d.failure.data();
        return {};
    }
    m_lastScratchBytes = d.scratch.getBytes();
    return d.image;
}

}
