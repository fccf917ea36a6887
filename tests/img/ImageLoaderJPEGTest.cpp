/*
 * Tests the JPEG loader on files encoded on the spot, so the source pixels are known and the
 * decoded bytes can be compared within a small tolerance. Small helpers encode a solid colour or
 * grey level, load it as a 2D picture and compare the result with a repeating pixel. Unlike the
 * DDS tests, which expect exceptions, these expect an empty reference when a file cannot be
 * decoded, with the reason kept in the loader. The tests cover format conversion, short and
 * altered files, the largest side and a loader used again after a failure.
 */
#include "img/ImageLoaderJPEG.h"

#include "ImageFixtures.h"
#include "QuietDecodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>
#include <vector>

using ImageFixtures::makeResource;
using ImageFixtures::writeJpeg;
using Img::Image;
using Img::PixelFormat;

namespace {

// Lossy coding moves a solid colour by a step or two at most.
constexpr int kTolerance = 3;

// A single colour has no edges for the coding to blur, so each decoded channel stays within
// kTolerance of the value given here.
std::string solidJpeg(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b)
{
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b});
    return writeJpeg(width, height, 3, pixels, 100);
}

// One byte per pixel and one component, so the file is stored as greyscale and not as a colour
// picture that happens to be grey.
std::string greyJpeg(std::uint32_t width, std::uint32_t height, std::uint8_t level)
{
    return writeJpeg(width, height, 1, std::vector<std::uint8_t>(width * height, level), 100);
}

// Gives null both when the loader gives nothing and when the image is of another kind; the second
// also records a failure. The returned Ref is built from the raw pointer while the local one still
// holds the image.
Core::Ref<Img::Image2D> load2D(const std::string& bytes, std::int32_t format)
{
    Img::ImageLoaderJPEG loader;
    const Core::Ref<Image> image = loader.load2D(makeResource("j.jpg", bytes), format);
    if (image) {
        EXPECT_EQ(typeid(*image), typeid(Img::Image2D));
    }
    return Core::Ref<Img::Image2D>(dynamic_cast<Img::Image2D*>(image.get()));
}

// Compares the data with one pixel repeated: for {200, 100, 50} byte 4 is checked against 100. The
// pixel must not be empty, as its size is a divisor. An ASSERT that fails here leaves this helper
// but not the test that called it.
void expectBytesNear(const Img::PixelImage& image, const std::vector<int>& pixel, const char* what)
{
    ASSERT_EQ(image.getDataSize() % pixel.size(), 0u) << what;
    for (std::size_t i = 0; i < image.getDataSize(); ++i)
        ASSERT_NEAR(image.getData()[i], pixel[i % pixel.size()], kTolerance) << what << " byte " << i;
}

}

// L = (54 r + 182 g + 19 b) / 255 = 117 for (200, 100, 50).
TEST(JpegLoader, ConvertsToTheWantedFormat)
{
    struct Case {
        PixelFormat format;
        std::vector<int> bytes;
    };
    // The BGR and BGRA rows expect the same byte order as RGB and RGBA. For the grey formats 54 *
    // 200 + 182 * 100 + 19 * 50 = 29950, and 29950 / 255 drops to 117.
    const Case cases[] = {
        {PixelFormat::Red, {200}},
        {PixelFormat::Green, {100}},
        {PixelFormat::Blue, {50}},
        {PixelFormat::Alpha, {117}},
        // Unlike PNG, luminance is weighted, not the blue byte.
        {PixelFormat::Luminance, {117}},
        {PixelFormat::Intensity, {117}},
        {PixelFormat::LuminanceAlpha, {117, 117}},
        {PixelFormat::RGB, {200, 100, 50}},
        {PixelFormat::BGR, {200, 100, 50}},
        {PixelFormat::RGBA, {200, 100, 50, 255}},
        {PixelFormat::BGRA, {200, 100, 50, 255}},
    };
    const std::string bytes = solidJpeg(16, 8, 200, 100, 50);
    for (const Case& c : cases) {
        const Core::Ref<Img::Image2D> image = load2D(bytes, static_cast<std::int32_t>(c.format));
        ASSERT_TRUE(image) << static_cast<int>(c.format);
        EXPECT_EQ(image->getWidth(), 16);
        EXPECT_EQ(image->getHeight(), 8);
        EXPECT_EQ(image->getFormat(), c.format);
        expectBytesNear(*image, c.bytes, "solid colour");
    }
    const Core::Ref<Img::Image2D> pair = load2D(bytes, static_cast<std::int32_t>(PixelFormat::LuminanceAlpha));
    const std::uint32_t value = pair->getPixel(3, 3);
    // No tolerance here: both bytes come from the same decoded pixel and must be equal, whatever
    // the coding did to the colour.
    EXPECT_EQ(value >> 8, value & 0xFF);
    const Core::Ref<Img::Image2D> rgba = load2D(bytes, static_cast<std::int32_t>(PixelFormat::RGBA));
    // Alpha is not stored in the JPEG but filled in, so it must be exactly 255.
    EXPECT_EQ(rgba->getPixel(5, 2) & 0xFF, 0xFFu);
}

TEST(JpegLoader, GreyscalePicturesArriveAsRGB)
{
    const std::string bytes = greyJpeg(8, 8, 90);
    const Core::Ref<Img::Image2D> rgb = load2D(bytes, static_cast<std::int32_t>(PixelFormat::RGB));
    ASSERT_TRUE(rgb);
    expectBytesNear(*rgb, {90, 90, 90}, "grey as RGB");
    const std::uint32_t pixel = rgb->getPixel(4, 4);
    // The level may drift by a step, but the three channels must agree exactly. The first shift
    // has no mask, so this also needs the bits above the 24 of the pixel to be zero.
    EXPECT_EQ(pixel >> 16, pixel & 0xFF);
    EXPECT_EQ((pixel >> 8) & 0xFF, pixel & 0xFF);
    const Core::Ref<Img::Image2D> grey = load2D(bytes, static_cast<std::int32_t>(PixelFormat::Luminance));
    expectBytesNear(*grey, {90}, "grey as luminance");
}

TEST(JpegLoader, OneDimensionalLoadHoldsTheFirstRow)
{
    // White above, black below: the first row is white whatever the height.
    std::vector<std::uint8_t> pixels(16 * 16 * 3, 0);
    // Rows 0 to 7 of 16 turn white. The edge lies on a boundary of JPEG's 8 x 8 blocks, so the
    // black half does not ring into the first row.
    std::fill(pixels.begin(), pixels.begin() + 16 * 8 * 3, 255);
    Img::ImageLoaderJPEG loader;
    const Core::Ref<Image> image =
        loader.load1D(makeResource("j.jpg", writeJpeg(16, 16, 3, pixels, 100)), 7);
    auto* strip = dynamic_cast<Img::Image1D*>(image.get());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getWidth(), 16);
    expectBytesNear(*strip, {255, 255, 255}, "first row");
}


TEST(JpegLoader, ShortDataEndsThePictureOrGivesNothing)
{
    std::vector<std::uint8_t> pixels;
    // The values wrap at 256 and change from byte to byte, which makes for much more coded data
    // than a solid colour and so more cuts that fall inside it.
    for (int i = 0; i < 32 * 24 * 3; ++i)
        pixels.push_back(static_cast<std::uint8_t>(i * 13));
    const std::string whole = writeJpeg(32, 24, 3, pixels, 90);
    for (std::size_t cut = 0; cut < whole.size(); cut += 11) {
        const Core::Ref<Img::Image2D> image = load2D(whole.substr(0, cut), 7);
        // Either outcome is accepted because the test does not work out where the header ends.
        // What may not happen is a picture of another size, or an exception, which nothing here
        // catches.
        if (image) {
            // Past the header the rest reads as if the picture had ended.
            EXPECT_EQ(image->getWidth(), 32) << cut;
            EXPECT_EQ(image->getHeight(), 24) << cut;
        }
    }
    // The last two bytes are the end marker; without it the picture must still load.
    EXPECT_TRUE(load2D(whole.substr(0, whole.size() - 2), 7));
}

TEST(JpegLoader, HeaderClaimingAHugePictureGivesNothing)
{
    std::string bytes = solidJpeg(8, 8, 1, 2, 3);
    // FF C0 starts the baseline frame header. After the marker come two bytes of length and one of
    // precision, which puts the height at +5 and the width at +7.
    const std::size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Height and width, big-endian, after the marker, length and precision.
    bytes[frame + 5] = static_cast<char>(0xFF);
    bytes[frame + 6] = static_cast<char>(0x00);
    // Together the four bytes claim a height of 0xFF00 = 65280 and a width of 0x5000 = 20480 over
    // the data of an 8 x 8 picture.
    bytes[frame + 7] = static_cast<char>(0x50);
    bytes[frame + 8] = static_cast<char>(0x00);
    EXPECT_FALSE(load2D(bytes, 7));
}

// Real files one pixel either side of the largest side, the first half of
// their length one colour and the rest another: the largest decodes whole
// and the right way round.
TEST(JpegLoader, TheLargestSideDecodesAndOnePastItIsRefused)
{
    const std::string tooLarge = "Maximum supported image dimension is 16384 pixels";
    const struct {
        const char* what;
        std::uint32_t width, height;
        std::string error;
    } cases[] = {
        {"widest", 16384, 1, ""},
        {"tallest", 1, 16384, ""},
        {"one past the widest", 16385, 1, tooLarge},
        {"one past the tallest", 1, 16385, tooLarge},
    };
    const std::vector<int> first = {200, 40, 30};
    const std::vector<int> second = {30, 60, 220};
    for (const auto& c : cases) {
        // One side is 1 in every row, so this is the length of the strip, and i below counts
        // pixels along it whichever way it lies.
        const std::uint32_t length = c.width * c.height;
        std::vector<std::uint8_t> pixels;
        for (std::uint32_t i = 0; i < length; ++i)
            for (const int channel : i < length / 2 ? first : second)
                pixels.push_back(static_cast<std::uint8_t>(channel));
        Img::ImageLoaderJPEG loader;
        const std::string file = writeJpeg(c.width, c.height, 3, pixels, 100);
        const Core::Ref<Image> image =
            loader.load2D(makeResource("j.jpg", file), static_cast<std::int32_t>(PixelFormat::RGB));
        // Read for good files too, where the error must be empty.
        EXPECT_EQ(loader.getLastError(), c.error) << c.what;
        auto* decoded = dynamic_cast<Img::Image2D*>(image.get());
        if (!c.error.empty()) {
            EXPECT_FALSE(image) << c.what;
            continue;
        }
        ASSERT_NE(decoded, nullptr) << c.what;
        EXPECT_EQ(decoded->getWidth(), static_cast<std::int32_t>(c.width)) << c.what;
        EXPECT_EQ(decoded->getHeight(), static_cast<std::int32_t>(c.height)) << c.what;
        ASSERT_EQ(decoded->getDataSize(), 3u * 16384u) << c.what;
        const std::uint8_t* bytes = decoded->getData();
        for (std::size_t channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(bytes[channel], first[channel], kTolerance) << c.what << " first pixel";
            // The last pixel starts at byte 3 * 16383 = 49149. A strip decoded backwards would
            // have the two colours exchanged.
            EXPECT_NEAR(bytes[3 * 16383 + channel], second[channel], kTolerance) << c.what << " last pixel";
        }
    }
}

// libjpeg prints nothing: a failure keeps its reason, a warning about
// damaged data is dropped and the picture decodes as far as it goes.
TEST(JpegLoader, PrintsNothingAndKeepsWhyAPictureFailed)
{
    const std::string good = solidJpeg(8, 8, 200, 100, 50);
    std::string extraneous = good;
    // Bytes before a marker make libjpeg warn "Corrupt JPEG data".
    const std::size_t scan = extraneous.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // The length is passed so that exactly three bytes go in just before FF DA, the marker that
    // starts the scan.
    extraneous.insert(scan, "\x01\x02\x03", 3);
    Img::ImageLoaderJPEG loader;
    // One loader takes the rows in order, so the last row shows that an earlier failure leaves
    // neither an error nor a broken state behind. In the first row 0x70 and 0x6c are the letters p
    // and l that open the text.
    expectQuietDecodes(loader, "j.jpg", PixelFormat::RGB,
                       {
                           {"not a JPEG", "plain text, not a picture", false, "Not a JPEG file: starts with 0x70 0x6c"},
                           {"stray bytes before a marker", extraneous, true, ""},
                           {"a good picture after a failure", good, true, ""},
                       });
}
