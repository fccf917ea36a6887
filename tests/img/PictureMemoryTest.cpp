// A picture counts against the package's memory total from the size its
// header gives, before its pixels are decoded: past the total the load is
// refused naming its resource and allocates nothing; within it the image
// holds exactly what it charged, and gives it back when it goes.
#include "HeapBytes.h"
#include "ImageFixtures.h"

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Property.h"
#include "img/ImageManager.h"
#include "img/ImageResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kCubeBit = 0x200;
constexpr std::uint32_t kVolumeBit = 0x200000;

std::string dds(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t caps2,
                std::size_t pixelBytes)
{
    ImageFixtures::DdsHeader header;
    header.width = width;
    header.height = height;
    header.depth = depth;
    header.bitCount = 32;
    header.caps2 = caps2;
    return ImageFixtures::ddsHeader(header) + std::string(pixelBytes, '\x05');
}

// A solid RGB picture stored in several scans, at libjpeg's default quality.
std::string jpegInScans(std::uint32_t width, std::uint32_t height, ImageFixtures::JpegScans scans)
{
    return ImageFixtures::writeJpeg(width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3, 160),
                                    75, scans);
}

// 40 x 24 in 4:2:0, each component's blocks rounded up to its sampling
// factor: luma 5 x 3 blocks to 6 x 4, each chroma 3 x 2; 36 blocks of 64
// coefficients of 2 bytes.
constexpr std::uint64_t kCoefficientBytes40x24 = (6 * 4 + 2 * 3 * 2) * 64 * 2;

struct PictureCase {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
    // The wanted Img::PixelFormat.
    std::int32_t format;
    std::uint64_t charged;
    // What the decoder's own buffers hold besides while it runs.
    std::uint64_t scratch;
    // The size a refusal names: the picture and its buffers, the whole cube.
    const char* needs;
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c)
{
    return out << c.name;
}

const PictureCase kCases[] = {
    {"PngAsRgb", "a.png", [] { return ImageFixtures::greyPng(640); }, 7, 640u * 640u * 3u, 0, "2 MiB"},
    {"PngAsRgba", "a.png", [] { return ImageFixtures::greyPng(640); }, 8, 640u * 640u * 4u, 0, "2 MiB"},
    // Decoded as RGB a row at a time, then converted.
    {"JpegAsLuminance", "a.jpg",
     [] { return ImageFixtures::writeJpeg(640, 480, 1, std::vector<std::uint8_t>(640 * 480, 90)); }, 4, 640u * 480u,
     640u * 3u, "302 KiB"},
    // Every scan adds to the coefficients of the whole picture.
    {"ProgressiveJpegAsRgb", "a.jpg", [] { return jpegInScans(40, 24, ImageFixtures::JpegScans::Progressive); }, 7, 40u * 24u * 3u,
     kCoefficientBytes40x24, "8 KiB"},
    {"ProgressiveJpegAsLuminance", "a.jpg", [] { return jpegInScans(40, 24, ImageFixtures::JpegScans::Progressive); }, 4, 40u * 24u,
     kCoefficientBytes40x24 + 40u * 3u, "6 KiB"},
    {"JpegOfAComponentAScan", "a.jpg", [] { return jpegInScans(40, 24, ImageFixtures::JpegScans::OneComponentEach); }, 7, 40u * 24u * 3u,
     kCoefficientBytes40x24, "8 KiB"},
    // Every stored mip level goes along: the bytes after the header.
    {"Dds", "a.dds", [] { return dds(512, 256, 0, 0, 512 * 256 * 4 + 100); }, 8, 512u * 256u * 4u + 100u, 0,
     "513 KiB"},
    {"DdsVolume", "a.dds", [] { return dds(64, 64, 64, kVolumeBit, 64 * 64 * 64 * 4); }, 8, 64u * 64u * 64u * 4u, 0,
     "1 MiB"},
    // Six faces, each copied out of the file.
    {"DdsCubeMap", "a.dds", [] { return dds(128, 128, 0, kCubeBit, 6 * 128 * 128 * 4); }, 8, 6u * 128u * 128u * 4u,
     0, "384 KiB"},
};

class PictureMemory : public testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override
    {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Img::ImageManager::instance().init();
        Core::MemoryTotal::reset();
    }
    void TearDown() override
    {
        m_rest.clear();
        Img::ImageManager::destroy();
        Core::CreatorRegistry::destroyInstance();
        Core::MemoryTotal::reset();
    }

    Core::Ref<Img::ImageResource> resource() const
    {
        const PictureCase& c = GetParam();
        Core::Ref<Img::ImageResource> made(new Img::ImageResource);
        made->setName(c.file);
        const std::string bytes = c.bytes();
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        made->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
        made->remove(made->find("Format"));
        made->add(Core::Ref<Core::Property>(new Core::IntegerProperty("Format", c.format)));
        return made;
    }

    // Reads the resource through its stored form, as a package does.
    static Core::Ref<Core::Resource> read(const Core::Ref<Img::ImageResource>& stored)
    {
        std::stringstream bytes;
        Core::writeObject(bytes, stored);
        return Core::readObject<Core::Resource>(bytes);
    }

    Core::MemoryCharge m_rest;
};

TEST_P(PictureMemory, IsChargedFromItsHeaderAndGivenBackWithIt)
{
    const PictureCase& c = GetParam();
    const Core::Ref<Img::ImageResource> stored = resource();
    {
        const Core::Ref<Core::Resource> picture = read(stored);
        EXPECT_EQ(picture->chargedBytes(), c.charged);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), c.charged);
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "given back when it goes";

    m_rest.set(Core::MemoryTotal::kLimit - c.charged + 1, "the rest");
    const std::optional<std::uint64_t> heapBefore = liveHeapBytes();
    try {
        read(stored);
        ADD_FAILURE() << "read past the total";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "image resource \"" + std::string(c.file) + "\" needs " + c.needs +
                                    ", past the package's 1024 MiB of memory");
    }
    if (const std::optional<std::uint64_t> heapAfter = liveHeapBytes(); heapBefore && heapAfter) {
        EXPECT_LT(*heapAfter, *heapBefore + c.charged / 2) << "refused before the pixels were allocated";
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), m_rest.getBytes());
    EXPECT_TRUE(Img::ImageManager::instance().getImages().empty());
}

// With exactly its picture and its decode's buffers left it is taken (a cube
// map with less than a face to spare too); one byte less and it is refused.
TEST_P(PictureMemory, FitsTheRoomLeftToTheByte)
{
    const PictureCase& c = GetParam();
    const Core::Ref<Img::ImageResource> stored = resource();
    m_rest.set(Core::MemoryTotal::kLimit - c.charged - c.scratch, "the rest");
    {
        Core::Ref<Core::Resource> picture;
        ASSERT_NO_THROW(picture = read(stored));
        EXPECT_EQ(Img::ImageManager::instance().getLastScratchBytes(), c.scratch);
        EXPECT_EQ(Core::MemoryTotal::getRoom(), c.scratch) << "the buffers given back, the picture kept";
    }
    m_rest.set(Core::MemoryTotal::kLimit - c.charged - c.scratch + 1, "the rest");
    EXPECT_THROW(read(stored), std::runtime_error);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), m_rest.getBytes());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureMemory, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PictureCase>& param) { return std::string(param.param.name); });

// An interlaced picture converted to another format is decoded whole first:
// that buffer is charged with the picture, and given back when it is done.
TEST(PictureScratch, AnInterlacedPictureChargesItsWholeDecodeAndKeepsItsPixels)
{
    Core::CreatorRegistry::instance().registerCoreClasses();
    Img::ImageManager& manager = Img::ImageManager::instance();
    Core::MemoryTotal::reset();
    ImageFixtures::PngPicture png;
    png.width = png.height = 256;
    png.interlaced = true;
    png.pixels.assign(256 * 256 * 3, 40);
    const Core::Ref<Core::Resource> resource = ImageFixtures::makeResource("i.png", ImageFixtures::writePng(png));
    const Core::Ref<Img::Image> image = manager.load2D(resource, 4);
    ASSERT_TRUE(image);
    EXPECT_EQ(manager.getLastScratchBytes(), 256u * 256u * 3u + 256u * sizeof(void*));
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 256u * 256u);

    Core::MemoryCharge rest;
    rest.set(Core::MemoryTotal::getRoom() - 256u * 256u - 1000u, "the rest");
    EXPECT_THROW(manager.load2D(resource, 4), std::runtime_error) << "its pixels fit, the whole decode does not";
    rest.clear();
    Img::ImageManager::destroy();
    Core::CreatorRegistry::destroyInstance();
    Core::MemoryTotal::reset();
}

}
