// The writer adds up the package's memory total as the player charges it
// and refuses the description at the line of the first charge past it,
// writing nothing; a description within it is written.
#include "ImageFixtures.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

// A grey square picture of `side` pixels as a PNG.
std::string squarePng(int side)
{
    ImageFixtures::PngPicture picture;
    picture.width = side;
    picture.height = side;
    picture.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 128);
    return ImageFixtures::writePng(picture);
}

struct TotalCase {
    const char* name;
    const char* show;
    // 0 when the package is written.
    int line;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const TotalCase& c)
{
    return out << c.name;
}

// Two 8192 x 8192 targets hold the whole 1024 MiB (512 MiB each: RGBA8 and
// 32-bit depth), so anything charged beside them passes the total.
const TotalCase kCases[] = {
    {"ThreeLargeTargets",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n    target \"c\" 8192 8192\n", 4,
     "render target \"c\" needs 512 MiB; the package would hold 1536 MiB, past its 1024 MiB"},
    {"TwoLargeTargetsFillItExactly", "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n", 0, ""},
    {"AnInternalTextureBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n    internal \"small\" 256 256\n", 4,
     "internal texture \"small\" needs 256 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"AHugeInternalTextureAlone", "render\n    internal \"huge\" 16384 16384\n    internal \"more\" 1 1\n", 3,
     "internal texture \"more\" needs 1 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    // 2^18 sprites of 52 bytes and one run of 8,192 sprites' corners.
    {"ABitmapExplosionBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n    texture picture\n"
     "resource ImageResource \"picture.png\" picture.png\n    Alias = \"picture\"\n"
     "track 0 10\n    BitmapExplosionEffect \"bang\" 0 2\n        Texture = \"picture.png\"\n",
     8, "effect \"bang\" needs 15 MiB; the package would hold 1039 MiB, past its 1024 MiB"},
    // 130 x 130 points twice, 129 x 129 quads, and no deformation.
    {"ADeformerGridBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
     "track 0 10\n    DeformerEffect \"ripples\" 0 10\n        Rows = 129\n        Cols = 129\n",
     5, "effect \"ripples\" needs 520 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ADistortGridBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
     "track 0 10\n    DistortEffect \"shake\" 0 10\n        Rows = 100\n        Cols = 100\n",
     5, "effect \"shake\" needs 318 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
};

class WriterMemoryTotal : public WriterTest::Fixture, public testing::WithParamInterface<TotalCase> {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("picture.png", squarePng(512));
    }
};

TEST_P(WriterMemoryTotal, RefusesAtTheLineOfTheFirstChargePastTheTotal)
{
    const TotalCase& c = GetParam();
    const int status = write(c.show);
    if (c.line == 0) {
        EXPECT_EQ(status, 0) << m_messages;
        EXPECT_TRUE(std::filesystem::exists(output() / Writer::kPackageName)) << m_messages;
        return;
    }
    EXPECT_EQ(status, 1) << m_messages;
    EXPECT_NE(m_messages.find(reported(c.line, c.message)), std::string::npos) << m_messages;
    EXPECT_FALSE(std::filesystem::exists(output() / Writer::kPackageName)) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterMemoryTotal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TotalCase>& info) { return std::string(info.param.name); });

}
