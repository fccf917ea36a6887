/*
 * Builds picture files in memory as byte strings and wraps such bytes in resources. PNG and JPEG
 * go through the libraries' own encoders, one appending to a string through a callback, the other
 * filling a buffer that libjpeg allocates, while the DDS header is laid out by hand at fixed
 * offsets. The caller must supply pixel vectors that hold every row, because row pointers are
 * worked out from the sizes alone.
 */
#include "ImageFixtures.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include <jpeglib.h>

namespace ImageFixtures {

namespace {

std::size_t pngRowBytes(const PngPicture& picture)
{
    int channels = 1;
    switch (picture.colourType) {
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    // Grey and palette pictures keep one channel; a palette pixel is a single index.
    default: break;
    }
    // Rounds up to whole bytes, as each PNG row starts on a byte: 5 grey pixels of 1 bit give (5 +
    // 7) / 8 = 1, and 3 RGB pixels of 16 bits give (144 + 7) / 8 = 18.
    return (std::size_t(picture.width) * channels * picture.bitDepth + 7) / 8;
}

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void flushNothing(png_structp) {}

void putWord(std::string& out, std::size_t offset, std::uint32_t value)
{
    // Least significant byte first whatever the host's order, so 0x1007 is stored as 07 10 00 00.
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>(value >> (8 * i));
}

}

std::string writePng(const PngPicture& picture)
{
    std::string out;
    const std::size_t rowBytes = pngRowBytes(picture);
    std::vector<png_bytep> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * rowBytes);
    png_color_16 grey{};
    if (!picture.transparency.empty())
        grey.gray = picture.transparency[0];

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a failure by jumping back here. The string and the row vector are built
    // before this point, so the jump skips none of their constructors and the throw destroys them
    // normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("writing the PNG fixture failed");
    }
    png_set_write_fn(png, &out, appendToString, flushNothing);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    // A palette picture takes one alpha for each leading palette entry; the other branch passes
    // the single grey level instead.
    if (!picture.transparency.empty()) {
        if (picture.colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, picture.transparency.data(),
                         static_cast<int>(picture.transparency.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Takes the complete rows even for an interlaced picture, since libpng makes the Adam7 passes
    // itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string writeJpeg(std::uint32_t width, std::uint32_t height, int components,
                      const std::vector<std::uint8_t>& pixels, int quality, JpegScans scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // Set before the create call, which may already report errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates and grows the memory itself and leaves it
    // to the caller to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows
    // because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_scan_info single[3] = {};
    for (int i = 0; i < components; ++i) {
        single[i].comps_in_scan = 1;
        single[i].component_index[0] = i;
        // Ss, Ah and Al stay 0, so each scan carries coefficients 0 to 63 at full precision, as a
        // sequential file needs.
        single[i].Se = 63;
    }
    if (scans == JpegScans::Progressive) {
        jpeg_simple_progression(&info);
    } else if (scans == JpegScans::OneComponentEach) {
        // libjpeg keeps only the pointer, so the array has to live until compression is finished.
        info.scan_info = single;
        info.num_scans = components;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied only after finishing, when the final buffer pointer and size are stored.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::string ddsHeader(const DdsHeader& header)
{
    // Fields not written below stay zero.
    std::string out(128, '\0');
    out.replace(0, 4, "DDS ");
    putWord(out, 4, 124);
    putWord(out, 8, 0x1007);
    putWord(out, 12, header.height);
    putWord(out, 16, header.width);
    putWord(out, 24, header.depth);
    putWord(out, 28, header.mipCount);
    putWord(out, 76, 32);
    if (!header.fourCC.empty()) {
        putWord(out, 80, 0x4);
        // A longer code is cut to four characters. It needs at least four, as a shorter
        // replacement would shrink the string and shift the later fields.
        out.replace(84, 4, header.fourCC.substr(0, 4));
    } else {
        putWord(out, 80, 0x41);
    }
    putWord(out, 88, header.bitCount);
    for (int i = 0; i < 4; ++i)
        putWord(out, 92 + 4 * i, header.masks[i]);
    putWord(out, 108, 0x1000);
    putWord(out, 112, header.caps2);
    return out;
}

Core::Ref<Core::Resource> makeResource(const std::string& name, const std::string& bytes)
{
    Core::Ref<Core::Resource> resource(new Core::Resource);
    resource->setName(name);
    // Empty input gives a named resource on which no data is set.
    if (!bytes.empty()) {
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    }
    return resource;
}

std::string greyPng(int side)
{
    PngPicture picture;
    picture.width = side;
    picture.height = side;
    // Three bytes a pixel match the picture's default type, 8-bit RGB: side 4 needs 48.
    picture.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 128);
    return writePng(picture);
}

}
