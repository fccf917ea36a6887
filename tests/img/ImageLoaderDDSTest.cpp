/*
 * Tests the DDS loader on files built in memory: a header followed by a known byte pattern that
 * the decoded image must give back unchanged. Several tests are tables whose rows pair a header
 * and a payload size with the image kind, format and sizes, or the error text, that must follow.
 * Good files are loaded directly so that the image can be inspected, while refusals go through a
 * helper that turns the exception into its message. Cube maps have their own header helper, and
 * their payload is compared face by face. The tests share no state.
 */
#include "img/ImageLoaderDDS.h"

#include "ImageFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

using ImageFixtures::DdsHeader;
using ImageFixtures::ddsHeader;
using ImageFixtures::makeResource;
using Img::Image;
using Img::ImageCubeMap;
using Img::PixelFormat;

namespace {

// In the DDS caps2 field 0x200 marks a cube map and 0xFC00 sets six more bits, one for each face,
// so a header built from this value declares a complete cube.
constexpr std::uint32_t kCubeBits = 0x200 | 0xFC00;
constexpr std::uint32_t kVolumeBit = 0x200000;

// Byte i is (7 i + 1) mod 256, so the data starts 1, 8, 15. As 7 is odd, the pattern runs through
// all 256 values before it repeats, and data shifted by anything but a multiple of 256 no longer
// matches.
std::string payload(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
}

// The payload size is given apart from the header and is not checked against it, which lets a test
// build a file that is short of pixels or holds more than it needs.
std::string ddsFile(const DdsHeader& header, std::size_t payloadSize)
{
    return ddsHeader(header) + payload(payloadSize);
}

// An empty result means that the file loaded; the image itself is dropped. Only std::runtime_error
// is caught, so another type of exception escapes and fails the test instead of passing for a
// refusal.
std::string decodeError(const std::string& bytes)
{
    Img::ImageLoaderDDS loader;
    try {
        loader.load2D(makeResource("a.dds", bytes), 7);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// With the defaults this describes an uncompressed flat picture sized by its bit count. The mip
// count and the colour masks keep the values DdsHeader gives them, so a test that depends on them
// sets them afterwards.
DdsHeader header(std::uint32_t width, std::uint32_t height, std::uint32_t bitCount,
                 const std::string& fourCC = "", std::uint32_t caps2 = 0, std::uint32_t depth = 0)
{
    DdsHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = bitCount;
    h.fourCC = fourCC;
    h.caps2 = caps2;
    h.depth = depth;
    return h;
}

}

TEST(DdsLoader, MakesTheKindTheFileDescribesWithItsBytes)
{
    struct Case {
        const char* what;
        DdsHeader header;
        std::size_t payloadSize;
        // A reference because std::type_info cannot be copied; the object that typeid refers to
        // lives until the program ends.
        const std::type_info& kind;
        PixelFormat format;
        // Rows with a DXT format expect 0 bytes per pixel, since their unit is a 4 x 4 block.
        // Depth is compared for volumes alone, and height for pictures and volumes, so those
        // columns are just 1 where the kind has no such side.
        std::int32_t width, height, depth, bytesPerPixel;
    };
    // Payloads are worked out from the header. DXT1 takes 8 bytes a block and DXT3 and DXT5 take
    // 16, so 256 x 256 in DXT5 is 64 * 64 * 16 = 65536, and the next two levels add 16384 and
    // 4096. Uncompressed sizes are width * height * depth * bytes per pixel: 4 * 2 * 3 * 1 = 24
    // for the first volume. A height of 1 makes a strip unless the volume bit is set.
    const Case cases[] = {
        {"DXT5 picture with its mip chain", header(256, 256, 0, "DXT5"), 65536 + 16384 + 4096,
         typeid(Img::Image2D), PixelFormat::DXT5, 256, 256, 1, 0},
        {"DXT1 picture", header(8, 8, 0, "DXT1"), 32, typeid(Img::Image2D), PixelFormat::DXT1, 8, 8, 1, 0},
        // A picture smaller than a block still needs one block.
        {"DXT3 of 2 x 2", header(2, 2, 0, "DXT3"), 16, typeid(Img::Image2D), PixelFormat::DXT3, 2, 2, 1, 0},
        {"FourCC wins over the bit count", header(4, 4, 24, "DXT1"), 8, typeid(Img::Image2D),
         PixelFormat::DXT1, 4, 4, 1, 0},
        {"strip of 32-bit pixels", header(64, 1, 32), 256, typeid(Img::Image1D), PixelFormat::RGBA, 64, 1, 1, 4},
        {"8-bit picture", header(4, 2, 8), 8, typeid(Img::Image2D), PixelFormat::Intensity, 4, 2, 1, 1},
        {"24-bit picture", header(3, 3, 24), 27, typeid(Img::Image2D), PixelFormat::RGB, 3, 3, 1, 3},
        {"volume", header(4, 2, 8, "", kVolumeBit, 3), 24, typeid(Img::Image3D), PixelFormat::Intensity,
         4, 2, 3, 1},
        {"volume of height 1", header(4, 1, 32, "", kVolumeBit, 2), 32, typeid(Img::Image3D),
         PixelFormat::RGBA, 4, 1, 2, 4},
        // Each side at the largest; one past it is refused (below).
        {"widest picture", header(16384, 2, 8), 32768, typeid(Img::Image2D), PixelFormat::Intensity, 16384, 2, 1,
         1},
        {"tallest picture", header(2, 16384, 8), 32768, typeid(Img::Image2D), PixelFormat::Intensity, 2, 16384, 1,
         1},
        {"widest strip", header(16384, 1, 8), 16384, typeid(Img::Image1D), PixelFormat::Intensity, 16384, 1, 1, 1},
        {"deepest volume", header(2, 1, 8, "", kVolumeBit, 16384), 32768, typeid(Img::Image3D),
         PixelFormat::Intensity, 2, 1, 16384, 1},
    };
    for (const Case& c : cases) {
        const std::string bytes = ddsFile(c.header, c.payloadSize);
        Img::ImageLoaderDDS loader;
        Core::Ref<Image> image;
        ASSERT_NO_THROW(image = loader.load2D(makeResource("a.dds", bytes), 4)) << c.what;
        ASSERT_TRUE(image) << c.what;
        // typeid on the dereferenced image gives its exact dynamic type, where a dynamic_cast
        // would also accept a derived class. The null check above has to come first.
        ASSERT_EQ(typeid(*image), c.kind) << c.what;
        EXPECT_EQ(image->getFormat(), c.format) << c.what;
        const auto* pixels = dynamic_cast<const Img::PixelImage*>(image.get());
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->getWidth(), c.width) << c.what;
        EXPECT_EQ(pixels->getBytesPerPixel(), c.bytesPerPixel) << c.what;
        if (auto* picture = dynamic_cast<const Img::Image2D*>(image.get())) {
            EXPECT_EQ(picture->getHeight(), c.height) << c.what;
        }
        if (auto* volume = dynamic_cast<const Img::Image3D*>(image.get())) {
            EXPECT_EQ(volume->getHeight(), c.height) << c.what;
            EXPECT_EQ(volume->getDepth(), c.depth) << c.what;
        }
        // Everything after the header, unconverted.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels->getData()), pixels->getDataSize()),
                  payload(c.payloadSize))
            << c.what;
    }
}

// A level is sized by both sides: a loader that took one side twice would
// ask too much of one of these and too little of the other.
TEST(DdsLoader, WideAndTallDxtPicturesKeepTheirBlocksInPlace)
{
    struct Case {
        const char* what;
        const char* fourCC;
        PixelFormat format;
        std::uint32_t width, height;
        // Worked by hand: the top level alone, then with its chain down to 1 x 1.
        std::size_t topBytes, chainBytes;
    };
    // 8 x 4 is 2 x 1 blocks and 4 x 8 is 1 x 2; each of the three levels
    // below (4 x 2, 2 x 1, 1 x 1 or 2 x 4, 1 x 2, 1 x 1) is one block.
    const Case cases[] = {
        {"wide DXT1", "DXT1", PixelFormat::DXT1, 8, 4, 2 * 8, 5 * 8},
        {"tall DXT1", "DXT1", PixelFormat::DXT1, 4, 8, 2 * 8, 5 * 8},
        {"wide DXT3", "DXT3", PixelFormat::DXT3, 8, 4, 2 * 16, 5 * 16},
        {"tall DXT3", "DXT3", PixelFormat::DXT3, 4, 8, 2 * 16, 5 * 16},
        {"wide DXT5", "DXT5", PixelFormat::DXT5, 8, 4, 2 * 16, 5 * 16},
        {"tall DXT5", "DXT5", PixelFormat::DXT5, 4, 8, 2 * 16, 5 * 16},
    };
    for (const Case& c : cases) {
        DdsHeader h = header(c.width, c.height, 0, c.fourCC);
        // The same picture is loaded with its top level alone and with its whole chain, and the
        // data must be as long as the payload in both. Wide DXT1 gives 2 * 8 = 16 bytes, then 5 *
        // 8 = 40.
        for (const std::size_t size : {c.topBytes, c.chainBytes}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
            // Four levels because the longer side runs 8, 4, 2, 1.
            h.mipCount = size == c.topBytes ? 1 : 4;
            // A lambda, so that a row that fails to load leaves the others to run.
            [&] {
                Img::ImageLoaderDDS loader;
                Core::Ref<Image> image;
                ASSERT_NO_THROW(image = loader.load2D(makeResource("a.dds", ddsFile(h, size)), 7));
                auto* picture = dynamic_cast<const Img::Image2D*>(image.get());
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->getFormat(), c.format);
                EXPECT_EQ(picture->getWidth(), static_cast<std::int32_t>(c.width));
                EXPECT_EQ(picture->getHeight(), static_cast<std::int32_t>(c.height));
                // Every byte differs, so a block out of place shows.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture->getData()), picture->getDataSize()),
                          payload(size));
            }();
        }
        // The loop above leaves the count at 4. Set back to 1, the header asks for the top level
        // alone, so a single missing byte (15 of 16 for DXT1) is what gets the file refused.
        h.mipCount = 1;
        EXPECT_EQ(decodeError(ddsFile(h, c.topBytes - 1)), "This is not an DDS file.") << c.what;
    }
}

// The header decides the result, not the method called or the format asked for: a volume comes
// back from the 1D and 2D loads too, and the format numbers 0, 8 and 99 make no difference. The
// payload is 2 * 2 * 2 = 8 bytes.
TEST(DdsLoader, EveryOperationRunsTheSameDecoder)
{
    const std::string bytes = ddsFile(header(2, 2, 8, "", kVolumeBit, 2), 8);
    Img::ImageLoaderDDS loader;
    const Core::Ref<Core::Resource> resource = makeResource("v.dds", bytes);
    for (const Core::Ref<Image>& image :
         {loader.load1D(resource, 0), loader.load2D(resource, 8), loader.load3D(resource, 99)}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(typeid(*image), typeid(Img::Image3D));
    }
}

TEST(DdsLoader, ColourMasksDoNotReorderBytes)
{
    // Stored files rely on the bytes staying as written, whatever the masks say.
    DdsHeader bgra = header(1, 2, 32);
    // These masks put the first channel in the lowest byte of the pixel. A loader that obeyed
    // masks could reorder the bytes, and the packed values checked below would then differ.
    bgra.masks[0] = 0x000000FF;
    bgra.masks[1] = 0x0000FF00;
    bgra.masks[2] = 0x00FF0000;
    const std::string bytes = ddsHeader(bgra) + TestSupport::bytes({1, 2, 3, 4, 5, 6, 7, 8});
    Img::ImageLoaderDDS loader;
    const Core::Ref<Image> image = loader.load2D(makeResource("m.dds", bytes), 7);
    auto* picture = dynamic_cast<Img::Image2D*>(image.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getFormat(), PixelFormat::RGBA);
    // getPixel packs the first stored byte highest, so bytes 1, 2, 3, 4 read as 0x01020304. The
    // picture is 1 wide and 2 high, which puts pixel (0, 1) at byte 4.
    EXPECT_EQ(picture->getPixel(0, 0), 0x01020304u);
    EXPECT_EQ(picture->getPixel(0, 1), 0x05060708u);
}

TEST(DdsLoader, MalformedFilesRaiseTheLoaderErrors)
{
    const std::string notDds = "This is not an DDS file.";
    const std::string unsupported = "Unsupported pixel format in DDS file.";
    std::string otherMagic = ddsFile(header(4, 4, 32), 64);
    // Spoils the last of the four magic bytes, leaving the header and the 64 bytes of pixels
    // complete.
    otherMagic[3] = 'X';
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    // Apart from the fault it names, a row is kept whole where it can be, so that the expected
    // error has one cause. The rows cut short hold 63 of the 64 bytes they need, and those one
    // past the largest side carry their full payload, such as 16385 * 2 = 32770. In the last row 4
    // * 0x80000000 would wrap to 0 in 32 bits and seem to fit in 64 bytes.
    const Case cases[] = {
        {"empty", "", notDds},
        {"header cut short", ddsHeader(header(4, 4, 32)).substr(0, 127), notDds},
        {"other magic", otherMagic, notDds},
        {"16-bit pixels", ddsFile(header(4, 4, 16), 32), unsupported},
        // A whole header is a DDS file: what it describes is judged before its missing pixels.
        {"16-bit header without pixels", ddsFile(header(4, 4, 16), 0), unsupported},
        {"unknown FourCC", ddsFile(header(4, 4, 0, "ATI2"), 16), unsupported},
        {"top level cut short", ddsFile(header(4, 4, 32), 63), notDds},
        {"DXT blocks cut short", ddsFile(header(8, 8, 0, "DXT5"), 63), notDds},
        {"volume slices cut short", ddsFile(header(4, 4, 8, "", kVolumeBit, 4), 63), notDds},
        {"volume without depth", ddsFile(header(4, 4, 8, "", kVolumeBit, 0), 64), notDds},
        {"compressed strip", ddsFile(header(8, 1, 0, "DXT1"), 64), unsupported},
        {"compressed volume", ddsFile(header(4, 4, 0, "DXT1", kVolumeBit, 2), 64), unsupported},
        {"zero width", ddsFile(header(0, 4, 32), 64), notDds},
        {"side beyond the largest", ddsFile(header(16385, 2, 8), 32770), notDds},
        {"height beyond the largest", ddsFile(header(2, 16385, 8), 32770), notDds},
        {"strip beyond the largest", ddsFile(header(16385, 1, 8), 16385), notDds},
        {"depth beyond the largest", ddsFile(header(2, 1, 8, "", kVolumeBit, 16385), 32770), notDds},
        {"huge claimed height", ddsFile(header(4, 0x80000000u, 8), 64), notDds},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeError(c.bytes), c.error) << c.what;
}

TEST(DdsLoader, TruncationAtAnyPointNeverReadsPastTheData)
{
    const std::string whole = ddsFile(header(8, 8, 24), 8 * 8 * 3);
    // The file is 128 + 192 = 320 bytes. Cuts up to 117 end inside the header and those from 130
    // on end inside the pixels; both must raise an error.
    for (std::size_t cut = 0; cut < whole.size(); cut += 13)
        EXPECT_FALSE(decodeError(whole.substr(0, cut)).empty()) << cut;
    EXPECT_EQ(decodeError(whole), "");
}

namespace {

// Cube faces are square, so one side serves as width and height. The mip count is passed in
// because it decides how many bytes a face takes up in the file.
DdsHeader cubeHeader(std::uint32_t side, std::uint32_t bitCount, const std::string& fourCC,
                     std::uint32_t mipCount)
{
    DdsHeader h = header(side, side, bitCount, fourCC, kCubeBits);
    h.mipCount = mipCount;
    return h;
}

}

TEST(DdsLoader, CubeMapFacesTakeTheirMipChainsInFaceOrder)
{
    struct Case {
        const char* what;
        DdsHeader header;
        // Size of one face with all its levels, which is also the distance from one face to the
        // next in the file.
        std::size_t faceBytes;
    };
    const Case cases[] = {
        {"one level of RGBA", cubeHeader(4, 32, "", 1), 64},
        {"mip count 0 means one level", cubeHeader(4, 24, "", 0), 48},
        {"three levels of RGBA", cubeHeader(4, 32, "", 3), 64 + 16 + 4},
        {"DXT1 down to 1 x 1", cubeHeader(8, 0, "DXT1", 4), 32 + 8 + 8 + 8},
    };
    for (const Case& c : cases) {
        const std::string bytes = ddsFile(c.header, 6 * c.faceBytes);
        Img::ImageLoaderDDS loader;
        const Core::Ref<Image> image = loader.load2D(makeResource("c.dds", bytes), 7);
        auto* cube = dynamic_cast<ImageCubeMap*>(image.get());
        ASSERT_NE(cube, nullptr) << c.what;
        EXPECT_EQ(cube->getWidth(), static_cast<std::int32_t>(c.header.width)) << c.what;
        // Face i must hold its top level and the smaller ones in one run starting at i *
        // faceBytes. With three RGBA levels a face is 84 bytes, so face 2 is bytes 168 to 251 of
        // the payload.
        for (std::int32_t i = 0; i < ImageCubeMap::kFaceCount; ++i) {
            const Core::Ref<Img::Image2D> face = cube->getFace(i);
            ASSERT_TRUE(face) << c.what;
            EXPECT_EQ(face->getFormat(), cube->getFormat()) << c.what;
            EXPECT_EQ(face->getWidth(), cube->getWidth()) << c.what;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(face->getData()), face->getDataSize()),
                      payload(6 * c.faceBytes).substr(i * c.faceBytes, c.faceBytes))
                << c.what << " face " << i;
        }
        // One byte less and the last face is incomplete.
        EXPECT_EQ(decodeError(bytes.substr(0, bytes.size() - 1)), "This is not an DDS file.") << c.what;
    }
}

// The 384 bytes of payload would hold four levels for six faces (6 * 22 = 132), so the first file
// is refused for its level count and not for missing data.
TEST(DdsLoader, CubeMapWithMoreLevelsThanItsSizeAllowsIsRefused)
{
    // 4 x 4 has three levels: 4, 2 and 1.
    EXPECT_EQ(decodeError(ddsFile(cubeHeader(4, 8, "", 4), 6 * 64)), "This is not an DDS file.");
    EXPECT_EQ(decodeError(ddsFile(cubeHeader(4, 8, "", 0xFFFFFFFFu), 6 * 64)), "This is not an DDS file.");
    // The allowed count loads with exactly the bytes it needs: 16 + 4 + 1 = 21 a face at one byte
    // per pixel.
    EXPECT_EQ(decodeError(ddsFile(cubeHeader(4, 8, "", 3), 6 * 21)), "");
}
