/*
 * Runs the PNG and JPEG loaders on small generated pictures and on broken input, and checks what
 * comes back when no picture can be made. A failed load must convert to false, and the loader's
 * last error must belong to the latest load rather than to an earlier one. The last test shrinks
 * the address space of a child process, so that running out of memory there cannot harm the other
 * tests.
 */
#include "img/ImageLoaderJPEG.h"
#include "img/ImageLoaderPNG.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using ImageFixtures::makeResource;

namespace {

std::string goodPng()
{
    ImageFixtures::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    // Three bytes for each of the 2 x 2 pixels: 12.
    picture.pixels.assign(12, 9);
    return ImageFixtures::writePng(picture);
}

std::string goodJpeg()
{
    return ImageFixtures::writeJpeg(8, 8, 3, std::vector<std::uint8_t>(8 * 8 * 3, 40));
}

}

TEST(PictureLoader, GivesNothingItCannotMake)
{
    Img::ImageLoaderPNG png;
    Img::ImageLoaderJPEG jpeg;
    struct Case {
        const char* what;
        Img::ImageLoader* loader;
        std::string bytes;
        std::int32_t format;
    };
    // Each row has one thing wrong. Broken bytes go with format 7, which both loaders accept in
    // MakesNoVolumes, and bad formats go with good bytes, so a failure has a single cause.
    const Case cases[] = {
        {"no PNG bytes", &png, "", 7},
        {"not a PNG", &png, "GIF89a and more bytes than a signature", 7},
        {"PNG format below the table", &png, goodPng(), -1},
        {"PNG format past the table", &png, goodPng(), 14},
        {"PNG as DXT1", &png, goodPng(), 11},
        {"PNG as DXT5", &png, goodPng(), 13},
        {"no JPEG bytes", &jpeg, "", 7},
        {"not a JPEG", &jpeg, "\x89PNG and some more bytes", 7},
        {"only the JPEG start marker", &jpeg, "\xFF\xD8", 7},
        {"JPEG format below the table", &jpeg, goodJpeg(), -1},
        {"JPEG format far past the table", &jpeg, goodJpeg(), 0x40000000},
        {"JPEG as DXT3", &jpeg, goodJpeg(), 12},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.loader->load2D(makeResource("a", c.bytes), c.format)) << c.what;
        EXPECT_FALSE(c.loader->load1D(makeResource("a", c.bytes), c.format)) << c.what;
    }
}

// The manager passes a loader's reason on for the resource it just loaded.
TEST(PictureLoader, ARefusedFormatReportsNoEarlierReason)
{
    Img::ImageLoaderPNG png;
    Img::ImageLoaderJPEG jpeg;
    struct Case {
        const char* what;
        Img::PictureLoader* loader;
        std::string good;
    };
    for (const Case& c : {Case{"PNG", &png, goodPng()}, Case{"JPEG", &jpeg, goodJpeg()}}) {
        // Must come before the first load: a fresh loader has no reason and no scratch bytes to
        // report.
        EXPECT_EQ(c.loader->getLastError(), "") << c.what;
        EXPECT_EQ(c.loader->getLastScratchBytes(), 0u) << c.what;
        // Leaves a reason behind on purpose. The next load has good bytes but the refused format
        // 11, and must clear that reason although it fails too.
        EXPECT_FALSE(c.loader->load2D(makeResource("a", "no picture at all"), 7)) << c.what;
        EXPECT_NE(c.loader->getLastError(), "") << c.what;
        EXPECT_FALSE(c.loader->load2D(makeResource("a", c.good), 11)) << c.what;
        EXPECT_EQ(c.loader->getLastError(), "") << c.what;
    }
}

TEST(PictureLoader, MakesNoVolumes)
{
    Img::ImageLoaderPNG png;
    Img::ImageLoaderJPEG jpeg;
    // The same bytes and format load in 2D first, so the 3D failure comes from asking for a
    // volume.
    EXPECT_TRUE(png.load2D(makeResource("a.png", goodPng()), 7));
    EXPECT_FALSE(png.load3D(makeResource("a.png", goodPng()), 7));
    EXPECT_TRUE(jpeg.load2D(makeResource("a.jpg", goodJpeg()), 7));
    EXPECT_FALSE(jpeg.load3D(makeResource("a.jpg", goodJpeg()), 7));
}

// A header claiming 8192 x 8192, whose 256 MiB of RGBA a child with 4 MiB of
// address space to spare cannot get (more than any allocator keeps free):
// no picture and libjpeg's reason, not a crash.
TEST(PictureLoaderDeathTest, APictureTheSystemCannotHoldIsNoPicture)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing";
#else
    std::string bytes = goodJpeg();
    const std::size_t frame = bytes.find("\xFF\xC0");
    // Stops here if the marker is missing: npos + 5 would wrap round to 4 and the loop would
    // overwrite the wrong bytes.
    ASSERT_NE(frame, std::string::npos);
    // Height and width, big-endian, after the marker, length and precision.
    for (const std::size_t offset : {frame + 5, frame + 7}) {
        // 0x20 0x00 is 0x2000, that is 8192.
        bytes[offset] = '\x20';
        bytes[offset + 1] = '\x00';
    }
    const Core::Ref<Core::Resource> resource = makeResource("big.jpg", bytes);
    Img::ImageLoaderJPEG jpeg;
    // The child exits with 0 when no picture was made and 1 when one was; the reason reaches the
    // parent through stderr, where it is matched. _Exit ends the child without running destructors
    // or exit handlers under the tight limit.
    EXPECT_EXIT(
        {
            TestSupport::limitAddressSpace(4u << 20);
            const bool made = static_cast<bool>(jpeg.load2D(resource, 8));
            std::fprintf(stderr, "reason: %s\n", jpeg.getLastError().c_str());
            std::_Exit(made ? 1 : 0);
        },
        testing::ExitedWithCode(0), "reason: Insufficient memory");
#endif
}
