/*
 * Tests the PNG loader on files written from known pixels; as PNG is lossless, the comparisons are
 * exact. Conversion is checked through packed pixel values, and interlaced files are compared with
 * plain ones of the same picture. Other tests cut files short, patch a header or insert and damage
 * chunks, recomputing the chunk check where the file must get past it. A file that cannot be
 * decoded gives an empty reference, and its reason is read from the loader.
 */
#include "img/ImageLoaderPNG.h"

#include "ImageFixtures.h"
#include "QuietDecodes.h"

#include "core/MemoryTotal.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <typeinfo>
#include <vector>

using ImageFixtures::makeResource;
using ImageFixtures::PngPicture;
using ImageFixtures::writePng;
using Img::Image;
using Img::PixelFormat;

namespace {

// The pixels are the raw bytes of the rows as PNG stores them, so depths below 8 bits come already
// packed. Interlacing, palette and transparency keep their defaults until a test sets them.
PngPicture picture(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth,
                   std::vector<std::uint8_t> pixels)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.bitDepth = bitDepth;
    p.pixels = std::move(pixels);
    return p;
}

// The EXPECT notes an image of the wrong kind but does not stop the helper, which then returns
// null, as it does when the loader gives no image.
Core::Ref<Img::Image2D> load2D(const std::string& bytes, PixelFormat format)
{
    Img::ImageLoaderPNG loader;
    const Core::Ref<Image> image = loader.load2D(makeResource("p.png", bytes), static_cast<std::int32_t>(format));
    if (image) {
        EXPECT_EQ(typeid(*image), typeid(Img::Image2D));
    }
    return Core::Ref<Img::Image2D>(dynamic_cast<Img::Image2D*>(image.get()));
}

// Every pixel of the picture, row after row, packed.
std::vector<std::uint32_t> pixelsOf(const Img::Image2D& image)
{
    // The first channel ends up in the highest byte, so RGB 200, 100, 50 reads as 0xC86432.
    // Comparing the whole list also checks the number of pixels, and with it the height.
    std::vector<std::uint32_t> values;
    for (std::int32_t y = 0; y < image.getHeight(); ++y)
        for (std::int32_t x = 0; x < image.getWidth(); ++x)
            values.push_back(image.getPixel(x, y));
    return values;
}

// Four different values, so that a channel taken from the wrong place shows in the result.
PngPicture rgbaPixel()
{
    return picture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128});
}

// The same colour with no alpha of its own: asked for alpha, the loader has to derive it from L,
// and for RGBA it has to fill in 255.
PngPicture rgbPixel()
{
    return picture(1, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50});
}

// For a palette the transparency holds alpha values by entry. Only entry 0 has one, 0x80; PNG
// treats entries past the end of the list as opaque, so entry 1 gets 0xFF.
PngPicture paletteWithTransparency()
{
    PngPicture p = picture(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    p.palette = {{10, 20, 30}, {40, 50, 60}};
    p.transparency = {0x80};
    return p;
}

// For grey pictures the transparency is not an alpha value but the one grey level that is
// see-through. The pixel of level 5 therefore gets alpha 0 and the pixel of level 9 gets 255.
PngPicture greyWithTransparency()
{
    PngPicture p = picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 9});
    p.transparency = {5};
    return p;
}

}

// L = (54 r + 182 g + 19 b) / 255 = 117 for (200, 100, 50); L a / 255 = 58 for a = 128.
TEST(PngLoader, ConvertsEveryPictureKindToTheWantedFormat)
{
    struct Case {
        const char* what;
        PngPicture picture;
        PixelFormat format;
        std::vector<std::uint32_t> pixels;
    };
    // Packed rows worked by hand: 0x1B is 00 01 10 11 in 2-bit steps, which scale by 85 to 0, 85,
    // 170, 255. 0xA0 starts with bits 1, 0, 1, and the other five are padding for a width of 3. At
    // 16 bits the low byte of each sample is dropped, so 0xABCD becomes 0xAB and the bytes 1 to 8
    // leave 1, 3, 5, 7.
    const Case cases[] = {
        {"RGBA as red", rgbaPixel(), PixelFormat::Red, {200}},
        {"RGBA as green", rgbaPixel(), PixelFormat::Green, {100}},
        {"RGBA as blue", rgbaPixel(), PixelFormat::Blue, {50}},
        {"RGBA as alpha", rgbaPixel(), PixelFormat::Alpha, {128}},
        // Stored images rely on luminance being the blue byte.
        {"RGBA as luminance", rgbaPixel(), PixelFormat::Luminance, {50}},
        {"RGBA as intensity", rgbaPixel(), PixelFormat::Intensity, {50}},
        {"RGBA as luminance-alpha", rgbaPixel(), PixelFormat::LuminanceAlpha, {(58 << 8) | 128}},
        {"RGBA as RGB", rgbaPixel(), PixelFormat::RGB, {0xC86432}},
        {"RGBA as BGR keeps the order", rgbaPixel(), PixelFormat::BGR, {0xC86432}},
        {"RGBA as RGBA", rgbaPixel(), PixelFormat::RGBA, {0xC8643280}},
        {"RGBA as BGRA", rgbaPixel(), PixelFormat::BGRA, {0xC8643280}},
        {"RGB as alpha gives L", rgbPixel(), PixelFormat::Alpha, {117}},
        {"RGB as luminance-alpha", rgbPixel(), PixelFormat::LuminanceAlpha, {(117 << 8) | 117}},
        {"RGB as RGBA is opaque", rgbPixel(), PixelFormat::RGBA, {0xC86432FF}},
        {"RGB as luminance", rgbPixel(), PixelFormat::Luminance, {50}},
        {"grey 8-bit as RGB", picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {77, 0}), PixelFormat::RGB,
         {0x4D4D4D, 0}},
        {"grey 2-bit expands", picture(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), PixelFormat::Luminance,
         {0, 85, 170, 255}},
        {"grey 1-bit expands", picture(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), PixelFormat::Red, {255, 0, 255}},
        {"grey-alpha as RGBA", picture(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {60, 200}), PixelFormat::RGBA,
         {0x3C3C3CC8}},
        {"palette with tRNS keeps alpha", paletteWithTransparency(), PixelFormat::RGBA,
         {0x0A141E80, 0x28323CFF}},
        {"palette with tRNS as alpha", paletteWithTransparency(), PixelFormat::Alpha, {0x80, 0xFF}},
        {"grey with tRNS gains alpha", greyWithTransparency(), PixelFormat::RGBA, {0x05050500, 0x090909FF}},
        {"16-bit keeps the high bytes", picture(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xAB, 0xCD, 0x12, 0x34, 0xFF, 0x00}),
         PixelFormat::RGB, {0xAB12FF}},
        {"16-bit RGBA", picture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 2, 3, 4, 5, 6, 7, 8}),
         PixelFormat::RGBA, {0x01030507}},
    };
    for (const Case& c : cases) {
        const Core::Ref<Img::Image2D> image = load2D(writePng(c.picture), c.format);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->getFormat(), c.format) << c.what;
        EXPECT_EQ(image->getWidth(), static_cast<std::int32_t>(c.picture.width)) << c.what;
        // Packed values hide how the bytes lie in memory but make one kind of expectation do for
        // formats of one to four channels.
        EXPECT_EQ(pixelsOf(*image), c.pixels) << c.what;
    }
}

TEST(PngLoader, InterlacedPicturesDecodeLikePlainOnes)
{
    // Odd sizes leave some Adam7 passes short or empty.
    for (const std::uint32_t side : {1u, 2u, 5u, 9u, 17u}) {
        // Two rows more than columns, so exchanged sides would show. The pixels are filled in
        // below, once the size is known.
        PngPicture plain = picture(side, side + 2, PNG_COLOR_TYPE_RGB, 8, {});
        for (std::size_t i = 0; i < std::size_t(side) * (side + 2) * 3; ++i)
            plain.pixels.push_back(static_cast<std::uint8_t>(i * 31 + i / 7));
        // Copied after the pixels are in place; the two files differ in nothing but the interlace
        // flag.
        PngPicture interlaced = plain;
        interlaced.interlaced = true;
        for (const PixelFormat format : {PixelFormat::RGB, PixelFormat::RGBA, PixelFormat::Luminance}) {
            const Core::Ref<Img::Image2D> expected = load2D(writePng(plain), format);
            const Core::Ref<Img::Image2D> image = load2D(writePng(interlaced), format);
            ASSERT_TRUE(expected && image) << side;
            EXPECT_EQ(pixelsOf(*image), pixelsOf(*expected)) << side << " format " << static_cast<int>(format);
        }
        const Core::Ref<Img::Image2D> rgb = load2D(writePng(interlaced), PixelFormat::RGB);
        // The comparisons above would hold if both decodes were wrong in the same way, so the RGB
        // bytes are also checked against the source.
        EXPECT_EQ(std::vector<std::uint8_t>(rgb->getData(), rgb->getData() + rgb->getDataSize()), plain.pixels);
    }
}

TEST(PngLoader, OneDimensionalLoadHoldsTheFirstRow)
{
    for (const bool interlaced : {false, true}) {
        // Four rows, of which the strip may hold just 1, 2, 3. The data size of 3 proves that no
        // later row came along.
        PngPicture p = picture(3, 4, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        p.interlaced = interlaced;
        Img::ImageLoaderPNG loader;
        const Core::Ref<Image> image = loader.load1D(makeResource("p.png", writePng(p)), 4);
        auto* strip = dynamic_cast<Img::Image1D*>(image.get());
        ASSERT_NE(strip, nullptr) << interlaced;
        EXPECT_EQ(strip->getWidth(), 3);
        EXPECT_EQ(strip->getDataSize(), 3u);
        EXPECT_EQ(strip->getPixel(0), 1u);
        EXPECT_EQ(strip->getPixel(2), 3u);
    }
    // Colour channel by channel, an interlaced picture's through the buffer
    // of its whole decode; BGRA holds the bytes of RGBA.
    PngPicture colour = picture(2, 2, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    // The first row is (10, 20, 30) and (40, 50, 60), or 0x0A141E and 0x28323C, with 0xFF added as
    // alpha. Both formats expect the same packed values.
    for (const bool interlaced : {false, true})
        for (const PixelFormat format : {PixelFormat::RGBA, PixelFormat::BGRA}) {
            colour.interlaced = interlaced;
            Img::ImageLoaderPNG loader;
            const Core::Ref<Image> image =
                loader.load1D(makeResource("p.png", writePng(colour)), static_cast<std::int32_t>(format));
            auto* strip = dynamic_cast<Img::Image1D*>(image.get());
            ASSERT_NE(strip, nullptr) << interlaced;
            EXPECT_EQ(strip->getPixel(0), 0x0A141EFFu) << interlaced << " format " << static_cast<int>(format);
            EXPECT_EQ(strip->getPixel(1), 0x28323CFFu) << interlaced << " format " << static_cast<int>(format);
        }
}


TEST(PngLoader, TruncatedDataGivesNothing)
{
    PngPicture p = picture(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, {});
    // 97 is odd, so the bytes run through all 256 values before repeating, which gives the cuts a
    // longer stream to fall in than a solid colour would.
    for (int i = 0; i < 16 * 16 * 4; ++i)
        p.pixels.push_back(static_cast<std::uint8_t>(i * 97));
    for (const bool interlaced : {false, true}) {
        p.interlaced = interlaced;
        // IEND is 4 bytes of length, 4 of type and 4 of check. The loop stops while cut + 12 is
        // below the size, so at least one byte of the chunk before it is missing too.
        const std::string whole = writePng(p);
        // Cutting only the IEND chunk (last 12 bytes) leaves every row intact.
        for (std::size_t cut = 0; cut + 12 < whole.size(); cut += 7)
            EXPECT_FALSE(load2D(whole.substr(0, cut), PixelFormat::RGBA)) << cut;
        // Its last read takes exactly the bytes left.
        EXPECT_TRUE(load2D(whole.substr(0, whole.size() - 12), PixelFormat::RGBA)) << "without its end chunk";
        EXPECT_TRUE(load2D(whole, PixelFormat::RGBA));
    }
}

TEST(PngLoader, HeaderClaimingMoreThanTheDataHoldsGivesNothing)
{
    struct Case {
        std::uint32_t width, height;
        const char* reason;
    };
    // Refused as a damaged file before its pixels are charged: with only
    // 64 KiB of the memory total left it is not called too large for it.
    Core::MemoryCharge rest;
    // As RGBA, 16384 x 16384 needs 1 GiB and 256 x 256 needs 256 KiB, both more than the 64 KiB
    // left. If pixels were charged before the data was looked at, these rows would report memory
    // instead of a read error.
    rest.set(Core::MemoryTotal::getRoom() - 65536, "the rest");
    // A header patched to claim a huge picture over a tiny data stream.
    for (const Case c : {Case{16384, 16384, "Read Error"}, Case{256, 256, "Read Error"},
                         Case{16385, 1, "Image too large"}, Case{1, 100000, "Image too large"},
                         Case{0x7FFFFFFF, 1, "Invalid IHDR data"}}) {
        // Starts from a one-pixel file, so the data stream stays far too small for the sizes
        // written over the header.
        std::string bytes = writePng(rgbPixel());
        for (int i = 0; i < 4; ++i) {
            // Big-endian, highest byte first. The signature takes 8 bytes and the length and type
            // of the IHDR chunk 8 more, so the width starts at 16 and the height at 20.
            bytes[16 + i] = static_cast<char>(c.width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<char>(c.height >> (24 - 8 * i));
        }
        // The check covers the chunk's type and its 13 data bytes, 17 from offset 12, and is
        // stored right after them at 29. It has to be recomputed after the sizes change, or the
        // file would be refused for a bad check before its sizes mattered.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        Img::ImageLoaderPNG loader;
        Core::Ref<Image> image;
        EXPECT_NO_THROW(image = loader.load2D(makeResource("p.png", bytes), static_cast<std::int32_t>(PixelFormat::RGBA)))
            << c.width << " x " << c.height;
        EXPECT_FALSE(image) << c.width << " x " << c.height;
        // The reason matters as much as the refusal: it tells a stream that ends early from a side
        // over the limit and from a header that is turned down as invalid.
        EXPECT_EQ(loader.getLastError(), c.reason) << c.width << " x " << c.height;
    }
}

// Real files one pixel either side of the largest side, a gradient along
// their length: the largest decodes whole and the right way round.
TEST(PngLoader, TheLargestSideDecodesAndOnePastItIsRefused)
{
    const struct {
        const char* what;
        std::uint32_t width, height;
        const char* error;
    } cases[] = {
        {"widest", 16384, 1, ""},
        {"tallest", 1, 16384, ""},
        {"one past the widest", 16385, 1, "Image too large"},
        {"one past the tallest", 1, 16385, "Image too large"},
    };
    for (const auto& c : cases) {
        // One side is 1 in every row, so the product is the strip's length and i below is a
        // position along it.
        const std::uint32_t length = c.width * c.height;
        PngPicture p = picture(c.width, c.height, PNG_COLOR_TYPE_RGB, 8, {});
        // Red holds the low 8 bits of i and green the 8 bits from bit 6 up. Together they cover 14
        // bits, so no two of the 16384 pixels in the largest file are alike.
        for (std::uint32_t i = 0; i < length; ++i)
            p.pixels.insert(p.pixels.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 6), 0x80});
        Img::ImageLoaderPNG loader;
        const Core::Ref<Image> image =
            loader.load2D(makeResource("p.png", writePng(p)), static_cast<std::int32_t>(PixelFormat::RGBA));
        EXPECT_EQ(loader.getLastError(), c.error) << c.what;
        auto* decoded = dynamic_cast<Img::Image2D*>(image.get());
        // Tests the first character: an empty error means that a picture is expected.
        if (*c.error) {
            EXPECT_FALSE(image) << c.what;
            continue;
        }
        ASSERT_NE(decoded, nullptr) << c.what;
        EXPECT_EQ(decoded->getWidth(), static_cast<std::int32_t>(c.width)) << c.what;
        EXPECT_EQ(decoded->getHeight(), static_cast<std::int32_t>(c.height)) << c.what;
        // Reads along whichever side is the long one, so the same three checks serve the wide and
        // the tall picture.
        const auto at = [&](std::int32_t i) {
            return c.height == 1 ? decoded->getPixel(i, 0) : decoded->getPixel(0, i);
        };
        EXPECT_EQ(at(0), 0x000080FFu) << c.what;
        // 1000 is 0x3E8, which leaves 0xE8 for red, and 1000 >> 6 = 15 gives 0x0F for green. At
        // 16383 both are 0xFF, so a mirrored strip fails at either end.
        EXPECT_EQ(at(1000), 0xE80F80FFu) << c.what;
        EXPECT_EQ(at(16383), 0xFFFF80FFu) << c.what;
    }
}

namespace {

// The bytes of a chunk, its check spoiled when asked.
std::string chunk(const std::string& type, const std::string& data, bool damaged = false)
{
    // Layout of a PNG chunk: length, type, data, check, with both numbers big-endian. The length
    // counts the data alone, while the check covers the type as well.
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(data.size() >> (24 - 8 * i));
    const std::string checked = type + data;
    bytes += checked;
    std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(checked.data()), checked.size()));
    // Flipping one bit is enough to make the check fail while length, type and data stay well
    // formed, so the reader still finds the next chunk.
    if (damaged)
        crc ^= 1u;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
}

// The picture with a chunk put in after its header (signature and IHDR).
std::string withChunk(const std::string& png, const std::string& inserted)
{
    // 33 is the 8 bytes of signature plus the 25 of the IHDR chunk: 4 length, 4 type, 13 data, 4
    // check. A colour profile has to come before the pixel data, and this place satisfies that.
    std::string bytes = png;
    bytes.insert(33, inserted);
    return bytes;
}

// A colour profile of 200 zero bytes: too short for the length it claims
// (none), which libpng warns about and drops.
std::string unusableProfile()
{
    const std::string profile(200, '\0');
    std::string packed(compressBound(profile.size()), '\0');
    // compress reads this as the room available and writes back the length used, which is why the
    // buffer is cut down to it afterwards.
    uLongf size = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(profile.data()),
             profile.size());
    packed.resize(size);
    // The chunk holds a profile name ended by a zero, then a zero for the compression method, then
    // the packed profile. The length 3 is needed because a plain C string would end at the first
    // zero.
    return chunk("iCCP", std::string("x\0\0", 3) + packed);
}

}

// libpng writes nothing to standard error: its errors are the picture's
// own, its warnings are dropped unless they tell of damage.
TEST(PngLoader, LibpngPrintsNothingAndItsReasonIsKept)
{
    const std::string good = writePng(rgbPixel());
    // The last byte of the IDAT chunk's check.
    std::string damagedPixels = good;
    const std::size_t pixels = good.find("IDAT");
    // Must hold before going on: the lines below count back from this position to read the length.
    ASSERT_NE(pixels, std::string::npos);
    // The chunk length lies in the 4 bytes before the type. The low two are enough for a picture
    // of one pixel, and the casts to unsigned keep bytes above 0x7F from being extended with their
    // sign.
    const std::size_t length = static_cast<std::uint8_t>(good[pixels - 1]) | static_cast<std::size_t>(
        static_cast<std::uint8_t>(good[pixels - 2])) << 8;
    // From the type, 4 bytes lead to the data, the length leads to the check, and 3 more reach its
    // last byte. The pixels stay intact; just the check is wrong.
    damagedPixels[pixels + 4 + length + 3] ^= 1;
    Img::ImageLoaderPNG loader;
    // The rows run in order on one loader, and the last must load with an empty error after the
    // failures before it. Cutting 20 bytes removes the 12 of IEND and 8 more, the check of IDAT
    // and the end of its data. The text chunk holds nothing the pixels need, yet its failed check
    // refuses the picture, while the unusable profile does not.
    expectQuietDecodes(
        loader, "p.png", PixelFormat::RGBA,
        {
            {"not a PNG", "plain text, not a picture", false, "Not a PNG file"},
            {"an unusable colour profile", withChunk(good, unusableProfile()), true, ""},
            {"cut short", good.substr(0, good.size() - 20), false, "Read Error"},
            {"a text chunk that fails its check", withChunk(good, chunk("tEXt", std::string("k\0v", 3), true)), false,
             "tEXt: CRC error"},
            {"pixel data that fails its check", damagedPixels, false, "IDAT: CRC error"},
            {"a good picture after a failure", good, true, ""},
        });
}

