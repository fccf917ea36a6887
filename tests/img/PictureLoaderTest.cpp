#include "img/ImageLoaderJPEG.h"
#include "img/ImageLoaderPNG.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using ImageFixtures::makeResource;

namespace {

std::string goodPng()
{
    ImageFixtures::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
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

TEST(PictureLoader, MakesNoVolumes)
{
    Img::ImageLoaderPNG png;
    Img::ImageLoaderJPEG jpeg;
    EXPECT_TRUE(png.load2D(makeResource("a.png", goodPng()), 7));
    EXPECT_FALSE(png.load3D(makeResource("a.png", goodPng()), 7));
    EXPECT_TRUE(jpeg.load2D(makeResource("a.jpg", goodJpeg()), 7));
    EXPECT_FALSE(jpeg.load3D(makeResource("a.jpg", goodJpeg()), 7));
}
