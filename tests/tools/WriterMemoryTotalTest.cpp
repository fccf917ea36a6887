// The writer adds up the package's memory total as the player charges it
// and refuses the description at the line of the first charge past it,
// writing nothing; a description within it is written.
#include "ImageFixtures.h"
#include "SceneFiles.h"
#include "WriterTestSupport.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TotalCase {
    const char* name;
    std::string show;
    // 0 when the package is written.
    int line;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const TotalCase& c)
{
    return out << c.name;
}

// `count` bitmap explosions of the 512 x 512 picture, alone.
std::string explosions(int count)
{
    std::string show = "render\n    texture picture\n"
                       "resource ImageResource \"picture.png\" picture.png\n    Alias = \"picture\"\n"
                       "track 0 10\n";
    for (int k = 0; k < count; ++k)
        show += "    BitmapExplosionEffect \"bang " + std::to_string(k) + "\" 0 10\n        Texture = \"picture.png\"\n";
    return show;
}

// `count` effects of one kind over the 4 x 4 picture, each of the lines
// given under its own.
std::string overSmall(int count, const std::string& kind, const std::string& lines)
{
    std::string show = "render\n    texture small\n"
                       "resource ImageResource \"small.png\" small.png\n    Alias = \"small\"\n"
                       "track 0 10\n";
    for (int k = 0; k < count; ++k)
        show += "    " + kind + " \"" + std::to_string(k) + "\" 0 10\n" + lines;
    return show;
}

// Tunnels of 512 rings of 256 vertices (48 bytes each) and their quads'
// indices (4 x 511 x 256 of 4 bytes): 8,384,512 bytes, so 128 fit.
std::string tunnels(int count)
{
    return overSmall(count, "TunnelEffect", "        Texture = \"small.png\"\n        Rows = 512\n        Cols = 256\n");
}

// Spline brushes whose last frame samples more than the most stamps: room
// for 100,000 stamps, four corners and four texture coordinates of 8 bytes
// each: 6,400,000 bytes, so 167 fit.
std::string brushes(int count)
{
    return overSmall(count, "SplineBrushEffect",
                     "        Texture = \"small.png\"\n        Brush = \"small.png\"\n        Segments = 20000\n");
}

// One effect of each kind beside two targets that leave room only for the
// small picture and its texture (read before the effects): the second is
// 25 texels short of 8192 x 8192, 200 bytes.
std::string besideTargets(const std::string& effect)
{
    return "render\n    target \"a\" 8192 8192\n    target \"b\" 8187 8197\n    texture small\n"
           "resource ImageResource \"small.png\" small.png\n    Alias = \"small\"\n"
           "track 0 10\n    " +
           effect;
}

// `count` fonts of height 1: a glyph texture of one 64 x 64 tile (16 KiB)
// and its objects (64 KiB) for every code 0 to 127, 10 MiB, and the glyph
// bitmaps besides while it is read. Fonts are read before the render
// section, in the description's order: 102 fit, and the 103rd, at line
// 205, needs its 10 MiB and its bitmaps where 4 MiB are left.
std::string fonts(int count)
{
    std::string show;
    for (int k = 0; k < count; ++k)
        show += "resource FontResource \"" + std::to_string(k) + ".ttf\" sans.ttf\n    Height = 1\n";
    return show;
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
    // Pictures are read before "renderer.rend": a 512 x 512 RGB one (768
    // KiB) leaves the second target no room, and its texture (four bytes a
    // texel) comes after the targets.
    {"APictureBeforeThem",
     "resource ImageResource \"picture.png\" picture.png\n"
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n",
     4, "render target \"b\" needs 512 MiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ATextureOfThePictureAfterThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8176\n    texture picture\n"
     "resource ImageResource \"picture.png\" picture.png\n    Alias = \"picture\"\n",
     4, "texture image \"picture.png\" needs 1 MiB; the package would hold 1025 MiB, past its 1024 MiB"},
    // 2^18 sprites of 56 bytes and the corners of one run of 8,192 sprites
    // (4 x 36 bytes each): 15.125 MiB. The picture (768 KiB) and its texture
    // (1 MiB) come first, beside a second target 2 MiB short of the first.
    {"ABitmapExplosionBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8160\n    texture picture\n"
     "resource ImageResource \"picture.png\" picture.png\n    Alias = \"picture\"\n"
     "track 0 10\n    BitmapExplosionEffect \"bang\" 0 2\n        Texture = \"picture.png\"\n",
     8, "bitmap explosion effect \"bang\" needs 16 MiB; the package would hold 1039 MiB, past its 1024 MiB"},
    // 67 of them fit (1013.4 MiB beside the picture and its texture), the
    // 68th, at line 6 + 2 x 67, does not.
    {"ManyBitmapExplosions", explosions(80), 140,
     "bitmap explosion effect \"bang 67\" needs 16 MiB; the package would hold 1212 MiB, past its 1024 MiB"},
    {"AsManyBitmapExplosionsAsFit", explosions(67), 0, ""},
    // 130 x 130 points twice (8 bytes each), 129 x 129 quads (16 bytes
    // each), and no deformation: 536,656 bytes.
    {"ADeformerGridBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
     "track 0 10\n    DeformerEffect \"ripples\" 0 10\n        Rows = 129\n        Cols = 129\n"
     "        Segments = 0\n",
     5, "deformer effect \"ripples\" needs 525 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    // 101 x 101 points twice and 100 x 100 quads: 323,216 bytes.
    // 160 tunnels: the 129th, at line 6 + 4 x 128, passes the total.
    {"ManyTunnels", tunnels(160), 518,
     "tunnel effect \"128\" needs 8 MiB; the package would hold 1280 MiB, past its 1024 MiB"},
    {"AsManyTunnelsAsFit", tunnels(128), 0, ""},
    {"ManySplineBrushes", brushes(200), 674,
     "spline brush effect \"167\" needs 7 MiB; the package would hold 1221 MiB, past its 1024 MiB"},
    {"AsManySplineBrushesAsFit", brushes(167), 0, ""},
    // The default sizes of each kind that charges, at line 8: 256 pieces
    // (60 bytes) and 1,024 corners (20 bytes) for 8 knives; 50 rays (44
    // bytes) or quads (92 bytes) over 10 s; 16 x 16 blocks (48 bytes, and 8
    // corners and texture coordinates of 8 bytes); 8 joints of 48 bytes, 8
    // of a pass's turns; 64 x 64 tunnel vertices and 4 x 63 x 64 indices.
    {"AKnifeExplosionBesideThem", besideTargets("KnifeExplosionEffect \"k\" 0 10\n        Texture = \"small.png\"\n"), 8,
     "knife explosion effect \"k\" needs 35 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"CreationRaysBesideThem", besideTargets("CreationRaysEffect \"r\" 0 10\n"), 8,
     "creation rays effect \"r\" needs 3 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"CreationQuadsBesideThem", besideTargets("CreationQuadsEffect \"q\" 0 10\n"), 8,
     "creation quads effect \"q\" needs 5 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"BlocksBesideThem", besideTargets("BlocksEffect \"b\" 0 10\n"), 8,
     "blocks effect \"b\" needs 28 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ATentacleBesideThem", besideTargets("TentacleEffect \"t\" 0 10\n"), 8,
     "tentacle effect \"t\" needs 1 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ATunnelBesideThem", besideTargets("TunnelEffect \"t\" 0 10\n        Texture = \"small.png\"\n"), 8,
     "tunnel effect \"t\" needs 255 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    // A target's depth texture is in the player's library once the target
    // is made, and sizes an effect as a picture does.
    {"ATunnelOverATargetsDepthBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
     "track 0 10\n    TunnelEffect \"t\" 0 10\n        Texture = \"aDepth\"\n",
     5, "tunnel effect \"t\" needs 255 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ADistortGridBesideThem",
     "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
     "track 0 10\n    DistortEffect \"shake\" 0 10\n        Rows = 100\n        Cols = 100\n",
     5, "distort effect \"shake\" needs 316 KiB; the package would hold 1025 MiB, past its 1024 MiB"},
    {"ManyFonts", fonts(103), 205,
     "font resource \"102.ttf\" needs 11 MiB; the package would hold 1030 MiB, past its 1024 MiB"},
};

class WriterMemoryTotal : public WriterTest::Fixture, public testing::WithParamInterface<TotalCase> {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("picture.png", ImageFixtures::greyPng(512));
        writeFile("small.png", ImageFixtures::greyPng(4));
        writeFile("sans.ttf", TestSupport::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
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
                         [](const testing::TestParamInfo<TotalCase>& param) { return std::string(param.param.name); });

// Scene nodes charge at the scene resource's line, after the render
// section: a terrain of a 1025 x 1025 height image holds its grid (32 bytes
// a vertex), 128 x 128 patches and room for every patch's finest triangles
// (8 x 8 quads of 6 indices each): just over 57 MiB, so beside a 512 MiB
// target and the height picture (3 MiB) the 9th of them passes the total.
class WriterMemoryTotalScenes : public WriterTest::Fixture {
protected:
    void writeTerrains(int count)
    {
        writeFile("height.png", ImageFixtures::greyPng(1025));
        writeFile("hills.scenes", SceneFiles::terrains(count, "height.png", 1025));
    }
};

const char* const kTerrainShow = R"(resource ImageResource "height.png" height.png
resource SceneResource "scenes.sg" hills.scenes
render
    target "a" 8192 8192
)";

TEST_F(WriterMemoryTotalScenes, TerrainsPastTheTotalAreRefusedAtTheSceneLine)
{
    writeTerrains(10);
    EXPECT_EQ(write(kTerrainShow), 1) << m_messages;
    EXPECT_NE(m_messages.find(reported(2, "terrain \"hill 8\" needs 58 MiB; the package would hold "
                                          "1086 MiB, past its 1024 MiB")),
              std::string::npos)
        << m_messages;
    EXPECT_FALSE(std::filesystem::exists(output() / Writer::kPackageName)) << "nothing written";
}

TEST_F(WriterMemoryTotalScenes, TerrainsWithinTheTotalAreWritten)
{
    writeTerrains(8);
    EXPECT_EQ(write(kTerrainShow), 0) << m_messages;
}

// A bone's weights and rest positions are counted as the player charges
// them when it reads the bone: one weight beside two targets that hold the
// whole total passes it, at the scene resource's line.
TEST_F(WriterMemoryTotalScenes, ABoneBesideAFullTotalIsRefusedAtTheSceneLine)
{
    writeFile("arm.scenes", SceneFiles::bone("elbow", 1));
    const std::string show = "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
                             "resource SceneResource \"scenes.sg\" arm.scenes\n";
    EXPECT_EQ(write(show), 1) << m_messages;
    EXPECT_NE(m_messages.find(reported(4, "bone \"elbow\" needs 1 KiB; the package would hold 1025 MiB, past its "
                                          "1024 MiB")),
              std::string::npos)
        << m_messages;
    EXPECT_FALSE(std::filesystem::exists(output() / Writer::kPackageName)) << "nothing written";
}

// A mesh's arrays and the buffers a static mesh draws from are counted at
// its resource's line, after the render section's targets.
TEST_F(WriterMemoryTotalScenes, AMeshBesideAFullTotalIsRefusedAtItsLine)
{
    std::vector<SG::Vertex> corners(3);
    corners[1].position.set(1, 0, 0);
    corners[2].position.set(0, 1, 0);
    SG::Triangle triangle;
    triangle.v = {0, 1, 2};
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(corners, {triangle}));
    mesh->buildGroups();
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*mesh, file);
    writeFile("corner.msh", file.str());
    const std::string show = "render\n    target \"a\" 8192 8192\n    target \"b\" 8192 8192\n"
                             "resource MeshResource \"corner.msh\" corner.msh\n";
    EXPECT_EQ(write(show), 1) << m_messages;
    EXPECT_NE(m_messages.find(reported(4, "mesh \"corner.msh\" needs 1 KiB; the package would hold 1025 MiB, past its "
                                          "1024 MiB")),
              std::string::npos)
        << m_messages;
}

}
