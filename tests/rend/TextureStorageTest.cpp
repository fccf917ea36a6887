// What a texture of an image stores, the plan its charge takes as soon as it
// has its image: four bytes a texel, the blocks of a compressed picture, and
// under a mipmapped filter the whole chain of the picture scaled to the
// nearest powers of two, as GLU builds it.
#include "core/MemoryTotal.h"
#include "img/Image.h"
#include "rend/TextureImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using Format = Img::PixelFormat;

// One row of the table. The image is given as a function so that it is made inside the test, after
// SetUp has reset the memory total, and not while the table is being initialised.
struct StorageCase {
    const char* name;
    std::function<Core::Ref<Img::Image>()> image;
    std::int32_t filter;
    std::uint64_t bytes;
};

// GoogleTest prints a parameter through this operator; without it a failing case would show as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const StorageCase& c)
{
    return out << c.name;
}

// The compressed cases pass their byte count to allocate(); the others leave it at zero.
Core::Ref<Img::Image> flat(std::int32_t width, std::int32_t height, Format format, std::size_t bytes = 0)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(width, height, format, {}, bytes);
    return Core::Ref<Img::Image>(image.get());
}

// A picture whose array holds only so many bytes, as a decoder may hand over.
Core::Ref<Img::Image> adopted(std::int32_t width, std::int32_t height, Format format, std::size_t bytes)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->adopt(width, height, format, std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bytes]()), bytes);
    return Core::Ref<Img::Image>(image.get());
}

Core::Ref<Img::Image> strip(std::int32_t width, Format format, std::size_t bytes = 0)
{
    Core::Ref<Img::Image1D> image(new Img::Image1D);
    image->allocate(width, format, {}, bytes);
    return Core::Ref<Img::Image>(image.get());
}

Core::Ref<Img::Image> volume(std::int32_t side)
{
    Core::Ref<Img::Image3D> image(new Img::Image3D);
    image->allocate(side, side, side, Format::Luminance);
    return Core::Ref<Img::Image>(image.get());
}

// Sets only the first `faces` faces, so fewer than six gives an incomplete cube. The height is
// separate from the width to allow faces that are not square.
Core::Ref<Img::Image> cube(std::int32_t width, std::int32_t height, int faces)
{
    Core::Ref<Img::ImageCubeMap> image(new Img::ImageCubeMap);
    for (int i = 0; i < faces; ++i)
        image->setFace(i, flat(width, height, Format::RGB));
    return Core::Ref<Img::Image>(image.get());
}

// Filters 2 and 5 add the mipmap chain to flat, strip and cube pictures, while volumes and
// compressed pictures stay at level zero. DXT1 takes 8 bytes per 4 x 4 block, so 8 x 6 pixels need
// 2 x 2 blocks, 32 bytes. DXT5 takes 16, so 8 x 8 pixels need 64 bytes and an array of 16 gives no
// texture. A strip of 5 scales to 4, which makes 4 + 2 + 1 texels, 28 bytes. An expected 0 means
// that nothing is stored.
const StorageCase kCases[] = {
    {"RgbAtFourBytesATexel", [] { return flat(3, 5, Format::RGB); }, 1, 3 * 5 * 4},
    {"LuminanceAtFourBytesATexel", [] { return flat(3, 5, Format::Luminance); }, 0, 3 * 5 * 4},
    // 3 x 5 scales to 4 x 4: 16 + 4 + 1 texels.
    {"MipmapsOfTheNearestPowersOfTwo", [] { return flat(3, 5, Format::RGB); }, 2, (16 + 4 + 1) * 4},
    // 6 x 3 scales to 8 x 4: 32 + 8 + 2 + 1 texels.
    {"MipmapsRoundHalvesUp", [] { return flat(6, 3, Format::RGBA); }, 5, (32 + 8 + 2 + 1) * 4},
    {"CompressedKeepsLevelZeroBlocks", [] { return flat(8, 6, Format::DXT1, 4 * 8); }, 3, 4 * 8},
    {"CompressedPastItsBytesMakesNone", [] { return flat(8, 8, Format::DXT5, 16); }, 1, 0},
    {"StripMipmapped", [] { return strip(5, Format::RGB); }, 2, (4 + 2 + 1) * 4},
    {"CompressedStripMakesNone", [] { return strip(8, Format::DXT1, 16); }, 1, 0},
    {"VolumeKeepsLevelZero", [] { return volume(4); }, 2, 4 * 4 * 4 * 4},
    {"CubeMapOfSixFaces", [] { return cube(4, 4, 6); }, 1, 6 * 4 * 4 * 4},
    {"CubeMapMipmapped", [] { return cube(4, 4, 6); }, 2, 6 * (16 + 4 + 1) * 4},
    {"IncompleteCubeMapMakesNone", [] { return cube(4, 4, 5); }, 1, 0},
    {"OblongCubeMapMakesNone", [] { return cube(4, 2, 6); }, 1, 0},
    {"EmptyPictureMakesNone", [] { return flat(0, 0, Format::RGB); }, 1, 0},
    // 4 x 2 RGB pixels take 24 bytes: one short, the texture would read past the array.
    {"ArrayOfItsPixelsExactly", [] { return adopted(4, 2, Format::RGB, 24); }, 1, 4 * 2 * 4},
    {"ArrayOneByteShortMakesNone", [] { return adopted(4, 2, Format::RGB, 23); }, 1, 0},
};

// The memory total is shared by the whole process, so it is reset on both sides: earlier tests do
// not shift the readings, and these cases leave nothing behind.
class TextureStorage : public testing::TestWithParam<StorageCase> {
protected:
    void SetUp() override { Core::MemoryTotal::reset(); }
    void TearDown() override { Core::MemoryTotal::reset(); }
};

TEST_P(TextureStorage, IsChargedFromTheImageBeforeAnyUpload)
{
    const StorageCase& c = GetParam();
    const Core::Ref<Img::Image> image = c.image();
    EXPECT_EQ(Rend::TextureImage::storageBytes(*image, c.filter), c.bytes);

    // Read once the image exists, so that the differences below are the texture's charge alone.
    const std::uint64_t pictures = Core::MemoryTotal::getHeld();
    Rend::TextureImage texture;
    // The filter goes in before the image, because setImage() takes the charge and the filter
    // decides whether a mipmap chain counts.
    texture.setFilter(c.filter);
    texture.setImage(image);
    EXPECT_EQ(texture.chargedBytes(), c.bytes);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), pictures + c.bytes);
    texture.setImage({});
    EXPECT_EQ(Core::MemoryTotal::getHeld(), pictures) << "given back with its image";
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, TextureStorage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StorageCase>& param) { return std::string(param.param.name); });

TEST(TextureStorageTotal, ATexturePastTheTotalKeepsNoImage)
{
    Core::MemoryTotal::reset();
    const Core::Ref<Img::Image> image = flat(64, 64, Format::RGB);
    Core::MemoryCharge rest;
    // Leaves room for 64 * 64 * 4 - 1 = 16383 bytes, one fewer than the texture needs. The image
    // is made first, so the room is measured with it already in place.
    rest.set(Core::MemoryTotal::getRoom() - 64 * 64 * 4 + 1, "the rest");
    Rend::TextureImage texture;
    // A refused charge must leave the texture as it was before: no image held and nothing charged.
    EXPECT_THROW(texture.setImage(image), std::runtime_error);
    EXPECT_FALSE(texture.getImage());
    EXPECT_EQ(texture.chargedBytes(), 0u);
    rest.clear();
    Core::MemoryTotal::reset();
}

}
