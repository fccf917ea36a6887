/*
 * Checks the pixel containers by themselves, without loaders or a manager: how a format sets the
 * bytes per pixel, how a packed value maps to stored bytes and how coordinates map to offsets. An
 * image gets its layout from allocate, which zeroes its pixels, or from adopt, which takes over an
 * existing array, and both refuse the same sizes. Pixel access outside an image or its data is
 * silently ignored. A cube map is stricter: it throws on a face of the wrong kind, size or format,
 * where the first face or setSize has fixed what the others must match.
 */
#include "img/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

using Img::Image;
using Img::Image1D;
using Img::Image2D;
using Img::Image3D;
using Img::ImageCubeMap;
using Img::PixelFormat;

namespace {

// Copies the data, so that a comparison covers the length as well as each byte.
std::vector<std::uint8_t> bytesOf(const Img::PixelImage& image)
{
    return std::vector<std::uint8_t>(image.getData(), image.getData() + image.getDataSize());
}

}

TEST(ImageFormat, SizesFollowTheTable)
{
    // The index is the format number. The DXT formats, 11 to 13, have no whole number of bytes per
    // pixel and give 0, as does 14, the first number past the table.
    const std::int32_t expected[] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 3, 4, 0, 0, 0, 0};
    for (std::int32_t format = 0; format < 15; ++format)
        EXPECT_EQ(Image::formatSize(static_cast<PixelFormat>(format)), expected[format]) << format;
    // Numbers far outside the table on either side must give 0 too, and not be used as an index.
    EXPECT_EQ(Image::formatSize(static_cast<PixelFormat>(-1)), 0);
    EXPECT_EQ(Image::formatSize(static_cast<PixelFormat>(0x7FFFFFFF)), 0);
}

// A package's image resource stores its format as this number, and a
// texture takes its layout by it: DXT3 blocks read as DXT5 would show
// another alpha.
TEST(ImageFormat, NumbersAreTheOnesPackagesStore)
{
    const PixelFormat formats[] = {
        PixelFormat::Red, PixelFormat::Green, PixelFormat::Blue, PixelFormat::Alpha, PixelFormat::Luminance,
        PixelFormat::Intensity, PixelFormat::LuminanceAlpha, PixelFormat::RGB, PixelFormat::RGBA,
        PixelFormat::BGR, PixelFormat::BGRA, PixelFormat::DXT1, PixelFormat::DXT3, PixelFormat::DXT5,
    };
    // A format added to the enumeration but not to this list stops the build.
    static_assert(std::size(formats) == Img::kPixelFormatCount);
    for (std::size_t number = 0; number < std::size(formats); ++number)
        EXPECT_EQ(static_cast<std::size_t>(formats[number]), number);
}

TEST(ImagePixels, PackFirstStoredByteMostSignificant)
{
    struct Case {
        PixelFormat format;
        std::uint32_t value;
        std::vector<std::uint8_t> stored;
        std::uint32_t readBack;
    };
    // A format of n bytes takes the low n bytes of the value and drops the rest: RGB stores
    // 0x99112233 as 11 22 33 and reads it back as 0x112233. Nothing is reordered for BGR or BGRA;
    // the top byte of the value is simply the first one stored, whatever channel that is.
    const Case cases[] = {
        {PixelFormat::RGBA, 0x11223344, {0x11, 0x22, 0x33, 0x44}, 0x11223344},
        {PixelFormat::BGRA, 0xAABBCCDD, {0xAA, 0xBB, 0xCC, 0xDD}, 0xAABBCCDD},
        {PixelFormat::RGB, 0x99112233, {0x11, 0x22, 0x33}, 0x112233},
        {PixelFormat::BGR, 0x112233, {0x11, 0x22, 0x33}, 0x112233},
        {PixelFormat::LuminanceAlpha, 0xABCD, {0xAB, 0xCD}, 0xABCD},
        {PixelFormat::Luminance, 0x1FF, {0xFF}, 0xFF},
        {PixelFormat::Alpha, 0x80, {0x80}, 0x80},
    };
    for (const Case& c : cases) {
        Image2D image;
        ASSERT_TRUE(image.allocate(2, 1, c.format));
        image.setPixel(0, 0, c.value);
        std::vector<std::uint8_t> expected = c.stored;
        // Padded with zeros to the image's two pixels, so that a write spilling into the second
        // one is caught.
        expected.resize(2 * c.stored.size(), 0);
        EXPECT_EQ(bytesOf(image), expected) << static_cast<int>(c.format);
        EXPECT_EQ(image.getPixel(0, 0), c.readBack);
        EXPECT_EQ(image.getPixel(1, 0), 0u);
    }
}

TEST(ImagePixels, AllocateZeroesAndAddressesRowsUpward)
{
    Image2D image;
    ASSERT_TRUE(image.allocate(2, 2, PixelFormat::RGBA));
    EXPECT_EQ(bytesOf(image), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(image.getBytesPerPixel(), 4);
    image.setPixel(1, 0, 0x11223344);
    image.setPixel(0, 1, 0xA0B0C0D0);
    // Pixel (1, 0) starts at (0 * 2 + 1) * 4 = 4 and pixel (0, 1) at (1 * 2 + 0) * 4 = 8: rows
    // follow each other without padding.
    EXPECT_EQ(std::memcmp(image.getData() + 4, "\x11\x22\x33\x44", 4), 0);
    EXPECT_EQ(std::memcmp(image.getData() + 8, "\xA0\xB0\xC0\xD0", 4), 0);
    // Red of 0x80 and more does not fit an i32: the value is unsigned.
    EXPECT_EQ(image.getPixel(0, 1), 0xA0B0C0D0u);

    Image3D volume;
    ASSERT_TRUE(volume.allocate(4, 3, 2, PixelFormat::Intensity));
    volume.setPixel(1, 2, 1, 0x5A);
    // The offset is (z * height + y) * width + x, here (1 * 3 + 2) * 4 + 1 = 21.
    EXPECT_EQ(volume.getData()[21], 0x5A);
    EXPECT_EQ(volume.getPixel(1, 2, 1), 0x5Au);

    Image1D strip;
    ASSERT_TRUE(strip.allocate(3, PixelFormat::LuminanceAlpha));
    strip.setPixel(2, 0x1234);
    // Two bytes per pixel put pixel 2 at byte 4, with the high byte first.
    EXPECT_EQ(strip.getData()[4], 0x12);
    EXPECT_EQ(strip.getPixel(2), 0x1234u);
}

// Alpha beside the colour never counts.
TEST(ImagePixels, GreyLevelOfAColouredPixelIsItsLumaInEveryChannelOrder)
{
    struct Packed {
        Img::PixelFormat format;
        std::uint32_t value;
    };
    // Red 200, green 100, blue 50, alpha 7: luma (200 * 299 + 100 * 587 + 50 * 114) / 1000 = 124.
    for (const Packed& p : {Packed{Img::PixelFormat::RGB, 0xC86432u}, Packed{Img::PixelFormat::RGBA, 0xC8643207u},
                            Packed{Img::PixelFormat::BGR, 0x3264C8u}, Packed{Img::PixelFormat::BGRA, 0x3264C807u}}) {
        Img::Image2D image;
        ASSERT_TRUE(image.allocate(1, 1, p.format));
        image.setPixel(0, 0, p.value);
        // The sum is 124200, and the division drops the remainder. The order matters: the BGR
        // value taken as RGB would swap 200 and 50 and give 96.
        EXPECT_EQ(image.getGreyLevel(0, 0), 124) << static_cast<int>(p.format);
    }
}

TEST(ImagePixels, OutsideTheImageIsIgnored)
{
    Image3D volume;
    ASSERT_TRUE(volume.allocate(2, 2, 2, PixelFormat::Red));
    // Each point is one step out along a single axis. Checking the final offset alone would not
    // do: in this 2 x 2 x 2 volume (2, 0, 0) works out to offset 2, which is the valid pixel (0,
    // 1, 0).
    const std::int32_t outside[][3] = {{2, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -1}};
    for (const auto& p : outside) {
        volume.setPixel(p[0], p[1], p[2], 0xFF);
        EXPECT_EQ(volume.getPixel(p[0], p[1], p[2]), 0u);
    }
    EXPECT_EQ(bytesOf(volume), std::vector<std::uint8_t>(8, 0));

    Image2D empty;
    empty.setPixel(0, 0, 1);
    EXPECT_EQ(empty.getPixel(0, 0), 0u);

    // A compressed image can be allocated and has a layout, but no pixel array, so pixel access
    // has to do nothing.
    Image2D compressed;
    ASSERT_TRUE(compressed.allocate(4, 4, PixelFormat::DXT1));
    EXPECT_EQ(compressed.getData(), nullptr);
    EXPECT_EQ(compressed.getBytesPerPixel(), 0);
    compressed.setPixel(0, 0, 1);
    EXPECT_EQ(compressed.getPixel(0, 0), 0u);
}

TEST(ImagePixels, AdoptedArrayShorterThanItsLayoutIsNotOverrun)
{
    Image2D image;
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[5]{1, 2, 3, 4, 5});
    // The layout needs 2 * 2 * 3 = 12 bytes and the array has 5. It is accepted, and from then on
    // the given length limits each access, not the layout.
    ASSERT_TRUE(image.adopt(2, 2, PixelFormat::RGB, std::move(data), 5));
    EXPECT_EQ(image.getDataSize(), 5u);
    EXPECT_EQ(image.getPixel(0, 0), 0x010203u);
    // The second pixel needs bytes 3 to 5: one past the array.
    EXPECT_EQ(image.getPixel(1, 0), 0u);
    // Pixel (1, 1) would start at byte 9, past the end, so nothing is written and the last byte
    // keeps its value.
    image.setPixel(1, 1, 0xFFFFFF);
    EXPECT_EQ(image.getData()[4], 5);
}

TEST(ImagePixels, SizesAreCheckedBeforeAllocating)
{
    struct Case {
        std::int32_t width, height, depth;
        bool fits;
    };
    // A side may be at most 16384, and a zero side is allowed. The rows 16384 x 4096 x 16 and
    // 65536 x 65536 come to 2^32 bytes and 2^32 pixels, which 32-bit arithmetic would wrap to 0
    // and let pass.
    const Case cases[] = {
        {16384, 1, 1, true},
        {16385, 1, 1, false},
        {-1, 1, 1, false},
        {1, -5, 1, false},
        {0, 0, 1, true},
        // 2^14 x 2^14 x 4 bytes is exactly the cap; one more slice is not.
        {16384, 16384, 2, false},
        {16384, 4096, 16, false},
        {65536, 65536, 1, false},
    };
    for (const Case& c : cases) {
        Image3D image;
        EXPECT_EQ(image.allocate(c.width, c.height, c.depth, PixelFormat::RGBA), c.fits)
            << c.width << " x " << c.height << " x " << c.depth;
        // A refused size leaves the image empty, not half set up.
        if (!c.fits) {
            EXPECT_EQ(image.getWidth(), 0);
            EXPECT_EQ(image.getData(), nullptr);
        }
        // An adopted array is held to the same sizes, whatever its length.
        Image3D adopted;
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[4]{1, 2, 3, 4});
        EXPECT_EQ(adopted.adopt(c.width, c.height, c.depth, PixelFormat::RGBA, std::move(data), 4), c.fits)
            << "adopted " << c.width << " x " << c.height << " x " << c.depth;
        if (!c.fits) {
            EXPECT_EQ(adopted.getWidth(), 0);
            EXPECT_EQ(adopted.getData(), nullptr);
        }
    }
}

TEST(SplitRGBA, MostSignificantByteIsRed)
{
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    // Four different bytes, so that any two swapped channels would show.
    Img::splitRGBA(0xF1E2D3C4u, r, g, b, a);
    EXPECT_EQ(r, 0xF1);
    EXPECT_EQ(g, 0xE2);
    EXPECT_EQ(b, 0xD3);
    EXPECT_EQ(a, 0xC4);
}

namespace {

Core::Ref<Image> face(std::int32_t width, std::int32_t height, PixelFormat format = PixelFormat::RGB)
{
    Core::Ref<Image2D> image(new Image2D);
    image->allocate(width, height, format);
    // The new reference is made from the raw pointer while the first still holds the image. This
    // relies on the count being kept with the object, so that the image outlives the local
    // reference.
    return Core::Ref<Image>(image.get());
}

// Gives the message setFace throws with, or an empty string when it returns normally, which covers
// both an accepted face and an ignored index.
std::string setFaceError(ImageCubeMap& cube, std::int32_t index, const Core::Ref<Image>& image)
{
    try {
        cube.setFace(index, image);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Adds nothing to its base. It exists to show that setFace goes by the exact type and refuses even
// a class derived from the 2-D image.
class DerivedImage2D : public Image2D {};

}

// The first face may go into any slot; here slot 3 sets the size and format. The loop then fills
// slot 3 a second time, which is allowed, and the cube is complete only once all six are there.
TEST(CubeMap, FirstFaceSetsTheSizeAndFormat)
{
    ImageCubeMap cube;
    cube.setFace(3, face(8, 8, PixelFormat::RGBA));
    EXPECT_EQ(cube.getWidth(), 8);
    EXPECT_EQ(cube.getHeight(), 8);
    EXPECT_EQ(cube.getFormat(), PixelFormat::RGBA);
    EXPECT_TRUE(cube.getFace(3));
    EXPECT_FALSE(cube.getFace(0));
    EXPECT_FALSE(cube.isComplete());
    for (std::int32_t i = 0; i < ImageCubeMap::kFaceCount; ++i)
        cube.setFace(i, face(8, 8, PixelFormat::RGBA));
    EXPECT_TRUE(cube.isComplete());
}

TEST(CubeMap, UnfitFacesAreRefusedAndEarlierFacesKept)
{
    struct Case {
        const char* what;
        Core::Ref<Image> image;
        const char* error;
    };
    // These two are never allocated, yet the expected error is about their kind: that check comes
    // before the one on size.
    Core::Ref<Image> oneD(new Image1D);
    Core::Ref<Image> threeD(new Image3D);
    Core::Ref<Image> derived(new DerivedImage2D);
    // Given the same size and format as the first face, so that only its type can be the reason
    // for the refusal.
    static_cast<Image2D*>(derived.get())->allocate(4, 4, PixelFormat::RGB);
    const Case cases[] = {
        {"other width", face(8, 4), "CubeMap sides must have same size"},
        {"other height", face(4, 8), "CubeMap sides must have same size"},
        {"other format", face(4, 4, PixelFormat::BGR), "CubeMap sides must have same format"},
        {"1-D image", oneD, "CubeMap can only use 2D images"},
        {"3-D image", threeD, "CubeMap can only use 2D images"},
        {"subclass of the 2-D image", derived, "CubeMap can only use 2D images"},
        {"no image", Core::Ref<Image>(), "CubeMap can only use 2D images"},
    };
    for (const Case& c : cases) {
        ImageCubeMap cube;
        const Core::Ref<Image> first = face(4, 4);
        cube.setFace(0, first);
        EXPECT_EQ(setFaceError(cube, 1, c.image), c.error) << c.what;
        EXPECT_EQ(cube.getFace(0).get(), first.get()) << c.what;
        EXPECT_FALSE(cube.getFace(1)) << c.what;
    }
}

// An index outside 0 to 5 is ignored without an error, and the face passed with it does not set
// the cube's size. Reading such an index gives a null reference.
TEST(CubeMap, IndexOutsideTheSixFacesDoesNothing)
{
    ImageCubeMap cube;
    EXPECT_EQ(setFaceError(cube, 6, face(4, 4)), "");
    EXPECT_EQ(setFaceError(cube, -1, face(4, 4)), "");
    EXPECT_EQ(cube.getWidth(), 0);
    EXPECT_FALSE(cube.getFace(6));
    EXPECT_FALSE(cube.getFace(-1));
}

// After setSize even the first face has to match: 8 x 8 is refused by a cube set to 16 x 16,
// although no other face is there to compare it with.
TEST(CubeMap, SetSizeGivesTheFacesTheirSize)
{
    ImageCubeMap cube;
    cube.setSize(16, 16, PixelFormat::DXT5);
    EXPECT_EQ(setFaceError(cube, 0, face(8, 8, PixelFormat::DXT5)), "CubeMap sides must have same size");
    EXPECT_EQ(setFaceError(cube, 0, face(16, 16, PixelFormat::DXT5)), "");
}
